// The common front of the manager functions that need the core open, so
// that they all check in one order: the handle first (a stale one is counted
// whether the core is open or not), then the core, then the work.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core_services.h"
#include "world.h"

namespace vxsim::detail {

// Answers WRONG_VALUE when `handle` finds no live manager or the arguments
// are not valid, CORE_NOT_INITIALIZED while the core is closed, and else
// `work(manager, taken)`, where `taken` is what `take(world)` read under the
// same lock that saw the core open. The work runs without that lock.
template <typename Take, typename Work>
vx_status onOpenCore(VxEegManager* handle, bool argumentsValid, Take take, Work work) {
    World& w = world();
    const std::shared_ptr<SimManager> target = w.find(handle);
    if (!target || !argumentsValid) {
        return kStatusWrongValue;
    }
    std::optional<decltype(take(w))> taken;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.coreOpen) {
            return kStatusCoreNotInitialized;
        }
        taken.emplace(take(w));
    }
    return work(*target, std::move(*taken));
}

// The same for work that needs nothing from the world.
template <typename Work>
vx_status onOpenCore(VxEegManager* handle, bool argumentsValid, Work work) {
    return onOpenCore(
        handle, argumentsValid, [](World&) { return true; },
        [&work](SimManager& manager, bool) { return work(manager); });
}

}  // namespace vxsim::detail
