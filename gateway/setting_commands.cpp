#include "gateway/setting_commands.h"

#include <cstdint>

#include "core/gateway_failure.h"
#include "device/channel_settings.h"
#include "device/sample_rate.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"

namespace {

// The device is checked before the payload is read, the channel before its
// value: a missing field is reported only for a device that could take it.
ChannelTarget readChannelTarget(const mxArray* payload, ChannelSetting setting) {
    const ChannelDevice device = requireChannelDevice(setting);
    return channelTarget(device, truncateToInt32(readNumberField(payload, "channel_id", false)));
}

// A logical reads as polarity 1 (BOTH) or 0 (NONE), a number as its code.
std::int32_t readPolarity(const mxArray* payload) {
    const mxArray* value = fieldValue(payload, "polarity");
    if (value == nullptr || mxIsEmpty(value) || mxGetNumberOfElements(value) != 1) {
        raiseError("vexora:mex:invalidArgument", "\"polarity\" must be numeric or boolean.");
    }
    if (mxIsLogical(value)) {
        return mxIsLogicalScalarTrue(value) ? 1 : 0;
    }
    return truncateToInt32(readNumberField(payload, "polarity", false));
}

mxArray* channelResult(std::int32_t channel, const char* settingName, mxArray* setting) {
    return makeResult({{"channel_id", makeNumber(channel)}, {settingName, setting}});
}

mxArray* namedCode(const NamedCode& code) { return makeNamedCode(code.name, code.code); }

}  // namespace

mxArray* handleSetChannelEnabled(const mxArray* payload) {
    const ChannelTarget target = readChannelTarget(payload, ChannelSetting::Enabled);
    const bool enabled = readNumberField(payload, "enabled", true) != 0.0;
    setChannelEnabled(target, enabled);
    return channelResult(target.channel, "enabled", makeFlag(enabled));
}

mxArray* handleSetChannelGain(const mxArray* payload) {
    const ChannelTarget target = readChannelTarget(payload, ChannelSetting::Gain);
    const NamedCode gain = setChannelGain(target, truncateToInt32(readNumberField(payload, "gain_mode", false)));
    return channelResult(target.channel, "gain_mode", namedCode(gain));
}

mxArray* handleSetChannelBias(const mxArray* payload) {
    const ChannelTarget target = readChannelTarget(payload, ChannelSetting::Bias);
    const NamedCode polarity = setChannelBias(target, readPolarity(payload));
    return channelResult(target.channel, "polarity", namedCode(polarity));
}

mxArray* handleLoadConfig(const mxArray*) {
    loadDeviceConfig();
    return makeResult({{"loaded", makeFlag(true)}});
}

mxArray* handleSetSampleRate(const mxArray* payload) {
    const SampleRateDevice device = requireSampleRateDevice();
    const SampleRateResult result = setSampleRate(device, truncateToInt32(readNumberField(payload, "rate_hz", false)));
    return makeResult({{"sample_rate_hz", makeNumber(result.sampleRateHz)}});
}
