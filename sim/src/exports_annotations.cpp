// The SDK's annotation functions.
#include "core_services.h"
#include "sdk_entry.h"
#include "world.h"

using vxsim::detail::sdkEntry;
using vxsim::detail::SdkFunction;
using vxsim::detail::world;

extern "C" {

VXCORE_API vx_status vx_eeg_manager_annotate(VxEegManager* manager, const char* text) {
    return sdkEntry<vx_status>(SdkFunction::ManagerAnnotate, [=] {
        const auto target = world().find(manager);
        if (!target) {
            return vxsim::detail::kStatusWrongValue;
        }
        vxsim::detail::World& w = world();
        bool calibrating = false;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (!w.coreOpen) {
                return vxsim::detail::kStatusCoreNotInitialized;
            }
            calibrating = w.settings.calibrating;
        }
        return target->annotate(text, calibrating);
    });
}

VXCORE_API vx_status vx_eeg_manager_get_annotations(VxEegManager* manager, const SdkAnnotation** list,
                                                    uint64_t* count) {
    return sdkEntry<vx_status>(SdkFunction::ManagerGetAnnotations, [=] {
        const auto target = world().find(manager);
        if (!target || list == nullptr || count == nullptr) {
            return vxsim::detail::kStatusWrongValue;
        }
        if (!vxsim::detail::coreIsOpen()) {
            return vxsim::detail::kStatusCoreNotInitialized;
        }
        target->listAnnotations(list, count);
        return vxsim::detail::kStatusOk;
    });
}

VXCORE_API vx_status vx_eeg_manager_clear_annotations(VxEegManager* manager) {
    return sdkEntry<vx_status>(SdkFunction::ManagerClearAnnotations, [manager] {
        const auto target = world().find(manager);
        if (!target) {
            return vxsim::detail::kStatusWrongValue;
        }
        if (!vxsim::detail::coreIsOpen()) {
            return vxsim::detail::kStatusCoreNotInitialized;
        }
        target->clearAnnotations();
        return vxsim::detail::kStatusOk;
    });
}

}  // extern "C"
