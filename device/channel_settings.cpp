#include "device/channel_settings.h"

#include <algorithm>
#include <array>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "gateway/matlab/mex_failure.h"
#include "gateway/matlab/payload_readers.h"
#include "gateway/matlab/result_builders.h"
#include "vxcore.h"

namespace {

// One row per GainMode code; the last row answers every code beyond the table.
constexpr std::array<const char*, 7> kGainModeNames{{"X1", "X2", "X4", "X6", "X8", "X12", "UNKNOWN"}};

// What `gain_mode` may hold: a multiplier, which the SDK turns into its code,
// or one of the codes that no multiplier shares. 1, 2 and 4 are codes too,
// but they always read as multipliers.
constexpr std::array<std::int32_t, 6> kGainMultipliers{{1, 2, 4, 6, 8, 12}};
constexpr std::array<std::int32_t, 3> kPlainGainModeCodes{{0, 3, 5}};

// One row per BiasPolarity code; nothing beyond the table is accepted.
constexpr std::array<const char*, 4> kBiasPolarityNames{{"NONE", "BOTH", "POSITIVE", "NEGATIVE"}};

// Each per-channel command's streaming message and highest channel. The SDK
// takes only the low 16 bits of a channel, so enabled and bias are bounded by
// that width (a wider number would silently configure another channel); gain
// by the amplifier's 34 channels.
struct ChannelCommand {
    const char* streamingMessage;
    std::int32_t highestChannel;
};
constexpr ChannelCommand kEnabledCommand{"Cannot change channel state while streaming.", 65535};
constexpr ChannelCommand kGainCommand{"Cannot change channel gain while streaming.", 33};
constexpr ChannelCommand kBiasCommand{"Cannot change channel bias while streaming.", 65535};

struct ChannelTarget {
    VxEegManager* manager;
    std::int32_t channel;
};

template <std::size_t N>
bool contains(const std::array<std::int32_t, N>& values, std::int32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

[[noreturn]] void invalidArgument(const char* message) { raiseError("vexora:mex:invalidArgument", message); }

// The steps every per-channel command starts with, in their order: a
// connected device, no stream, then the channel number.
ChannelTarget requireChannelTarget(const mxArray* payload, const ChannelCommand& command) {
    VxEegManager* manager = requireConnectedManager();
    if (isStreaming()) {
        raiseError("vexora:state:streaming", command.streamingMessage);
    }
    const std::int32_t channel = truncateToInt32(readNumberField(payload, "channel_id", false));
    if (channel < 0 || channel > command.highestChannel) {
        invalidArgument("Invalid channel number.");
    }
    return {manager, channel};
}

std::uint16_t sdkChannel(std::int32_t channel) { return static_cast<std::uint16_t>(channel); }

std::uint8_t gainModeCode(std::int32_t gain) {
    if (contains(kGainMultipliers, gain)) {
        return vx_multiplier_to_gain_mode(gain);
    }
    if (contains(kPlainGainModeCodes, gain)) {
        return static_cast<std::uint8_t>(gain);
    }
    invalidArgument("\"gain_mode\" must be a gain multiplier (1, 2, 4, 6, 8, 12) or GainMode enum value.");
}

std::uint8_t biasPolarityCode(const mxArray* payload) {
    const mxArray* value = fieldValue(payload, "polarity");
    if (value == nullptr || mxIsEmpty(value) || mxGetNumberOfElements(value) != 1) {
        invalidArgument("\"polarity\" must be numeric or boolean.");
    }
    if (mxIsLogical(value)) {
        return mxIsLogicalScalarTrue(value) ? 1 : 0;
    }
    const std::int32_t polarity = truncateToInt32(readNumberField(payload, "polarity", false));
    if (polarity < 0 || polarity >= static_cast<std::int32_t>(kBiasPolarityNames.size())) {
        invalidArgument("\"polarity\" must be boolean or one of 0, 1, 2, 3.");
    }
    return static_cast<std::uint8_t>(polarity);
}

mxArray* channelResult(std::int32_t channel, const char* settingName, mxArray* setting) {
    mxArray* result = makeResultStruct({"channel_id", settingName});
    mxSetField(result, 0, "channel_id", makeNumber(channel));
    mxSetField(result, 0, settingName, setting);
    return result;
}

}  // namespace

mxArray* gainModeToStruct(std::uint8_t code) {
    const std::size_t row = std::min<std::size_t>(code, kGainModeNames.size() - 1);
    return makeNamedCode(kGainModeNames[row], code);
}

mxArray* handleSetChannelEnabled(const mxArray* payload) {
    const ChannelTarget target = requireChannelTarget(payload, kEnabledCommand);
    const bool enabled = readNumberField(payload, "enabled", true) != 0.0;
    vx_eeg_manager_set_channel_enabled(target.manager, sdkChannel(target.channel), enabled ? 1 : 0);
    return channelResult(target.channel, "enabled", makeFlag(enabled));
}

mxArray* handleSetChannelGain(const mxArray* payload) {
    const ChannelTarget target = requireChannelTarget(payload, kGainCommand);
    const std::uint8_t code = gainModeCode(truncateToInt32(readNumberField(payload, "gain_mode", false)));
    vx_eeg_manager_set_channel_gain(target.manager, sdkChannel(target.channel), code);
    return channelResult(target.channel, "gain_mode", gainModeToStruct(code));
}

mxArray* handleSetChannelBias(const mxArray* payload) {
    const ChannelTarget target = requireChannelTarget(payload, kBiasCommand);
    const std::uint8_t code = biasPolarityCode(payload);
    vx_eeg_manager_set_channel_bias(target.manager, sdkChannel(target.channel), code);
    return channelResult(target.channel, "polarity", makeNamedCode(kBiasPolarityNames[code], code));
}

mxArray* handleLoadConfig(const mxArray*) {
    VxEegManager* manager = requireConnectedManager();
    const SdkStatus status = toSdkStatus(sdkCall(
        "vx_eeg_manager_load_config", [&] { return vx_eeg_manager_load_config(manager, nullptr, nullptr); }));
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_load_config failed with status ", status);
    }
    mxArray* result = makeResultStruct({"loaded"});
    mxSetField(result, 0, "loaded", makeFlag(true));
    return result;
}
