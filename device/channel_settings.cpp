#include "device/channel_settings.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "vxcore.h"

namespace {

struct GainMode {
    std::uint8_t code;
    const char* name;
    std::int32_t multiplier;
};

// One row per GainMode code, in code order. What `gain_mode` may hold: a
// multiplier, which the SDK turns into its code, or a code that no multiplier
// shares. 1, 2 and 4 are codes too, but they always read as multipliers.
constexpr GainMode kGainModes[] = {
    {0, "X1", 1}, {1, "X2", 2}, {2, "X4", 4}, {3, "X6", 6}, {4, "X8", 8}, {5, "X12", 12},
};
// The name of every code beyond the table.
constexpr const char* kUnknownGainModeName = "UNKNOWN";

constexpr bool gainModesInCodeOrder() {
    for (std::size_t i = 0; i < std::size(kGainModes); ++i) {
        if (kGainModes[i].code != i) {
            return false;
        }
    }
    return true;
}
static_assert(gainModesInCodeOrder(), "one GainMode row per code, in order");

// One row per BiasPolarity code; nothing beyond the table is accepted.
constexpr const char* kBiasPolarityNames[] = {"NONE", "BOTH", "POSITIVE", "NEGATIVE"};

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

const ChannelCommand& commandOf(ChannelSetting setting) {
    switch (setting) {
        case ChannelSetting::Enabled:
            return kEnabledCommand;
        case ChannelSetting::Gain:
            return kGainCommand;
        case ChannelSetting::Bias:
            break;
    }
    return kBiasCommand;
}

[[noreturn]] void invalidArgument(const char* message) { raiseError("vexora:mex:invalidArgument", message); }

std::uint16_t sdkChannel(std::int32_t channel) { return static_cast<std::uint16_t>(channel); }

bool isGainMultiplier(std::int32_t value) {
    return std::any_of(std::begin(kGainModes), std::end(kGainModes),
                       [value](const GainMode& mode) { return mode.multiplier == value; });
}

bool isGainModeCode(std::int32_t value) {
    return value >= 0 && value < static_cast<std::int32_t>(std::size(kGainModes));
}

std::string gainModeRefusal() {
    std::string multipliers;
    for (const GainMode& mode : kGainModes) {
        multipliers += (multipliers.empty() ? "" : ", ") + std::to_string(mode.multiplier);
    }
    return "\"gain_mode\" must be a gain multiplier (" + multipliers + ") or GainMode enum value.";
}

std::uint8_t gainModeCode(std::int32_t gain) {
    if (isGainMultiplier(gain)) {
        return vx_multiplier_to_gain_mode(gain);
    }
    if (isGainModeCode(gain)) {  // a code no multiplier shares
        return static_cast<std::uint8_t>(gain);
    }
    raiseError("vexora:mex:invalidArgument", gainModeRefusal());
}

NamedCode gainModeName(std::uint8_t code) {
    return {isGainModeCode(code) ? kGainModes[code].name : kUnknownGainModeName, code};
}

}  // namespace

ChannelDevice requireChannelDevice(ChannelSetting setting) {
    VxEegManager* manager = requireConnectedManager();
    if (isStreaming()) {
        raiseError("vexora:state:streaming", commandOf(setting).streamingMessage);
    }
    return {manager, setting};
}

ChannelTarget channelTarget(const ChannelDevice& device, std::int32_t channel) {
    if (channel < 0 || channel > commandOf(device.setting).highestChannel) {
        invalidArgument("Invalid channel number.");
    }
    return {device.manager, channel};
}

void setChannelEnabled(const ChannelTarget& target, bool enabled) {
    vx_eeg_manager_set_channel_enabled(target.manager, sdkChannel(target.channel), enabled ? 1 : 0);
}

NamedCode setChannelGain(const ChannelTarget& target, std::int32_t gain) {
    const std::uint8_t code = gainModeCode(gain);
    vx_eeg_manager_set_channel_gain(target.manager, sdkChannel(target.channel), code);
    return gainModeName(code);
}

NamedCode setChannelBias(const ChannelTarget& target, std::int32_t polarity) {
    if (polarity < 0 || polarity >= static_cast<std::int32_t>(std::size(kBiasPolarityNames))) {
        invalidArgument("\"polarity\" must be boolean or one of 0, 1, 2, 3.");
    }
    const auto code = static_cast<std::uint8_t>(polarity);
    vx_eeg_manager_set_channel_bias(target.manager, sdkChannel(target.channel), code);
    return {kBiasPolarityNames[code], code};
}

void setChannelEnabled(std::int32_t channel, bool enabled) {
    setChannelEnabled(channelTarget(requireChannelDevice(ChannelSetting::Enabled), channel), enabled);
}

NamedCode setChannelGain(std::int32_t channel, std::int32_t gain) {
    return setChannelGain(channelTarget(requireChannelDevice(ChannelSetting::Gain), channel), gain);
}

NamedCode setChannelBias(std::int32_t channel, std::int32_t polarity) {
    return setChannelBias(channelTarget(requireChannelDevice(ChannelSetting::Bias), channel), polarity);
}

void loadDeviceConfig() {
    VxEegManager* manager = requireConnectedManager();
    const SdkStatus status = toSdkStatus(
        sdkCall("vx_eeg_manager_load_config", [&] { return vx_eeg_manager_load_config(manager, nullptr, nullptr); }));
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_load_config failed with status ", status);
    }
}
