// The ordered log of SDK calls and the faults chosen by tests. Every exported
// SDK function passes through enter() first, on whatever thread calls it.
#pragma once

#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk_function_table.h"
#include "vxsim/control.h"

namespace vxsim::detail {

class CallJournal {
public:
    // With VXSIM_CALL_LOG naming a file, every call is also appended to it, one
    // name a line, so a test can read what a process called after it ended
    // (the exit hook of a MEX file runs as the host exits).
    CallJournal();
    ~CallJournal();
    CallJournal(const CallJournal&) = delete;
    CallJournal& operator=(const CallJournal&) = delete;

    // Logs the call and returns the fault set for the function, if any.
    // Any thread; takes only the journal's own lock.
    std::optional<Fault> enter(SdkFunction function);

    std::vector<std::string> take();
    std::vector<std::string> peek() const;
    void clearLog();

    // False when the fault does not fit the function's result.
    bool setFault(SdkFunction function, const Fault& fault);
    void clearFault(SdkFunction function);
    void clearFaults();

private:
    mutable std::mutex mutex_;  // a leaf lock: nothing else is taken while it is held
    std::vector<SdkFunction> calls_;
    std::array<Fault, kSdkFunctionCount> faults_{};
    std::size_t faultCount_ = 0;
    std::FILE* mirror_ = nullptr;
};

CallJournal& journal();

}  // namespace vxsim::detail
