#include "stream/annotations.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "stream/host_clock.h"
#include "stream/stream_state.h"
#include "vxcore.h"

void annotate(const std::string& message) {
    VxEegManager* manager = requireConnectedManager();
    const double hostTimeS = hostClockSeconds();
    const SdkStatus status = toSdkStatus(
        sdkCall("vx_eeg_manager_annotate", [&] { return vx_eeg_manager_annotate(manager, message.c_str()); }));
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_annotate failed with status ", status);
    }
    // A marker stream beside MATLAB publishes it at the time it was made
    // (unless opened without annotations), as bounded UTF-8.
    streamState().streamTap.offerMarker(message, hostTimeS);
}

AnnotationList listAnnotations() {
    VxEegManager* manager = requireConnectedManager();
    const SdkAnnotation* list = nullptr;
    std::uint64_t count = 0;
    const SdkStatus status = toSdkStatus(sdkCall(
        "vx_eeg_manager_get_annotations", [&] { return vx_eeg_manager_get_annotations(manager, &list, &count); }));
    // A failed listing is no empty list.
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_get_annotations failed with status ", status);
    }
    if (list == nullptr) {
        count = 0;
    }
    // Copied at once: the list stays the SDK's.
    AnnotationList annotations;
    annotations.texts.reserve(static_cast<std::size_t>(count));
    annotations.timestamps.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        annotations.texts.emplace_back(list[i].text != nullptr ? list[i].text : "");
        annotations.timestamps.push_back(static_cast<double>(list[i].timestamp));
    }
    return annotations;
}

void clearAnnotations() {
    VxEegManager* manager = requireConnectedManager();
    const SdkStatus status = toSdkStatus(
        sdkCall("vx_eeg_manager_clear_annotations", [&] { return vx_eeg_manager_clear_annotations(manager); }));
    // A failed clear leaves the annotations in place, so it must not read as cleared.
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_clear_annotations failed with status ", status);
    }
}
