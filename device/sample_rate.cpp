#include "device/sample_rate.h"

#include <optional>
#include <string>

#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/sample_rate_codes.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "device/device_info.h"
#include "device/device_models.h"
#include "stream/stream_state.h"
#include "vxcore.h"

namespace {

std::uint8_t sampleRateCode(std::int32_t rateHz) {
    const std::optional<std::uint8_t> code = findRateCode(rateHz);
    if (!code) {
        raiseError("vexora:sdk:wrongValue", "Wrong sample rate.");
    }
    return *code;
}

void checkModelLimit(std::uint8_t modelCode, std::int32_t rateHz) {
    const DeviceModel& model = deviceModel(modelCode);
    if (model.highestRateHz != kAnyTableRate && rateHz > model.highestRateHz) {
        raiseError("vexora:sdk:wrongValue", std::string(model.name) + model.rateLimitMessage);
    }
}

// The device's answer; when its query throws, a stream the gateway started
// and has not stopped counts as running: a rate changed under it would stamp
// every later chunk with a rate the device does not stream at.
bool mayStream(VxEegManager* manager) {
    std::optional<bool> streaming;
    sdkCallQuiet([&] { streaming = vx_eeg_manager_is_streaming(manager) != 0; });
    return streaming.value_or(streamState().chunkQueue.intakeOpen());
}

}  // namespace

SampleRateDevice requireSampleRateDevice() {
    VxEegManager* manager = requireConnectedManager();
    if (mayStream(manager)) {
        raiseError("vexora:state:streaming", "Cannot change sample rate while streaming.");
    }
    return {manager};
}

SampleRateResult setSampleRate(const SampleRateDevice& device, std::int32_t rateHz) {
    if (rateHz < 1) {
        raiseError("vexora:mex:invalidArgument", "\"rate_hz\" must be positive.");
    }

    const std::uint8_t model = requireDeviceInfo().model;
    const std::uint8_t code = sampleRateCode(rateHz);
    checkModelLimit(model, rateHz);

    const SdkStatus status = toSdkStatus(sdkCall("vx_eeg_manager_set_data_stream_rate", [&] {
        return vx_eeg_manager_set_data_stream_rate(device.manager, code);
    }));
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_set_data_stream_rate failed with status ", status);
    }
    streamState().sampleRateHz.store(rateHz, std::memory_order_relaxed);
    return {rateHz};
}

SampleRateResult setSampleRate(std::int32_t rateHz) { return setSampleRate(requireSampleRateDevice(), rateHz); }
