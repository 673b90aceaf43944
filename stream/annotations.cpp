#include "stream/annotations.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"
#include "stream/host_clock.h"
#include "stream/stream_state.h"
#include "vxcore.h"

mxArray* handleAnnotate(const mxArray* payload) {
    // The text comes first: a missing one is reported even without a device.
    const std::string message = readStringField(payload, "message");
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
    return makeResult({{"annotated", makeFlag(true)}, {"message", makeText(message)}});
}

mxArray* handleGetAnnotations(const mxArray*) {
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
    std::vector<std::string> texts;
    std::vector<double> timestamps;
    texts.reserve(static_cast<std::size_t>(count));
    timestamps.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        texts.emplace_back(list[i].text != nullptr ? list[i].text : "");
        timestamps.push_back(static_cast<double>(list[i].timestamp));
    }

    mxArray* cells = mxCreateCellMatrix(1, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        mxSetCell(cells, i, makeText(texts[i]));
    }
    return makeResult({{"annotations", cells}, {"timestamps", makeRowOrEmpty(timestamps)}});
}

mxArray* handleClearAnnotations(const mxArray*) {
    VxEegManager* manager = requireConnectedManager();
    const SdkStatus status = toSdkStatus(
        sdkCall("vx_eeg_manager_clear_annotations", [&] { return vx_eeg_manager_clear_annotations(manager); }));
    // A failed clear leaves the annotations in place, so it must not read as cleared.
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_clear_annotations failed with status ", status);
    }
    return makeResult({{"cleared", makeFlag(true)}});
}
