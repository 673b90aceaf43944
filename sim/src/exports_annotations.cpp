// The SDK's annotation functions.
#include "core_services.h"
#include "manager_entry.h"
#include "sdk_entry.h"
#include "world.h"

using vxsim::detail::onOpenCore;
using vxsim::detail::sdkEntry;
using vxsim::detail::SdkFunction;

extern "C" {

VXCORE_API vx_status vx_eeg_manager_annotate(VxEegManager* manager, const char* text) {
    return sdkEntry<vx_status>(SdkFunction::ManagerAnnotate, [=] {
        return onOpenCore(
            manager, true, [](vxsim::detail::World& w) { return w.settings.calibrating; },
            [text](vxsim::detail::SimManager& target, bool calibrating) { return target.annotate(text, calibrating); });
    });
}

VXCORE_API vx_status vx_eeg_manager_get_annotations(VxEegManager* manager, const SdkAnnotation** list,
                                                    uint64_t* count) {
    return sdkEntry<vx_status>(SdkFunction::ManagerGetAnnotations, [=] {
        return onOpenCore(manager, list != nullptr && count != nullptr, [=](vxsim::detail::SimManager& target) {
            target.listAnnotations(list, count);
            return vxsim::detail::kStatusOk;
        });
    });
}

VXCORE_API vx_status vx_eeg_manager_clear_annotations(VxEegManager* manager) {
    return sdkEntry<vx_status>(SdkFunction::ManagerClearAnnotations, [manager] {
        return onOpenCore(manager, true, [](vxsim::detail::SimManager& target) {
            target.clearAnnotations();
            return vxsim::detail::kStatusOk;
        });
    });
}

}  // extern "C"
