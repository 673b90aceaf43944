// The common front of every exported SDK function: log the call, then either
// misbehave as the test chose or do the function's work.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "call_journal.h"

namespace vxsim::detail {

// Thrown for FaultKind::ThrowOther: deliberately not a std::exception.
struct NativeFault {
    int code = -1;
};

template <typename Result, typename Work>
Result sdkEntry(SdkFunction function, Work&& work) {
    const std::optional<Fault> fault = journal().enter(function);
    if (!fault) {
        return work();
    }
    switch (fault->kind) {
        case FaultKind::ThrowStd:
            throw std::runtime_error(fault->text);
        case FaultKind::ThrowOther:
            throw NativeFault{};
        case FaultKind::Null:
            if constexpr (std::is_pointer_v<Result>) {
                return nullptr;
            }
            break;
        case FaultKind::Status:
            if constexpr (std::is_same_v<Result, std::uint8_t>) {
                const auto status = static_cast<std::uint8_t>(fault->status);
                if (statusStillWorks(function, status)) {
                    (void)work();
                }
                return status;
            }
            break;
        case FaultKind::None:
            break;
    }
    return work();
}

}  // namespace vxsim::detail
