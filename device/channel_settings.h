// The per-channel acquisition settings (enabled, gain, bias polarity) and
// the device's stored configuration. Each setter answers what it sent, with
// codes named.
//
// A setting is made in the order its checks are reported: the device first
// (requireChannelDevice: connected, not streaming), then the channel
// (channelTarget), then the value (the setter). A caller that reads its
// arguments as it goes (the MATLAB binding) calls the steps in turn; the
// one-call forms below them do all three.
#pragma once

#include <cstdint>

#include "vxcore.h"

enum class ChannelSetting { Enabled, Gain, Bias };

// A connected device that is not streaming, checked for one setting.
struct ChannelDevice {
    VxEegManager* manager;
    ChannelSetting setting;
};

// A channel of that device within the setting's range.
struct ChannelTarget {
    VxEegManager* manager;
    std::int32_t channel;
};

// A code the SDK was sent and its name.
struct NamedCode {
    const char* name;
    std::uint8_t code;
};

// "vexora:state:notConnected" without a connected device, "vexora:state:streaming"
// (with the setting's own message) while it streams.
ChannelDevice requireChannelDevice(ChannelSetting setting);
// "vexora:mex:invalidArgument" for a channel outside the setting's range.
ChannelTarget channelTarget(const ChannelDevice& device, std::int32_t channel);

void setChannelEnabled(const ChannelTarget& target, bool enabled);
// `gain` is a multiplier (1, 2, 4, 6, 8, 12) or a GainMode code no multiplier
// shares; anything else is "vexora:mex:invalidArgument".
NamedCode setChannelGain(const ChannelTarget& target, std::int32_t gain);
// The polarity's code, 0 to 3; anything else is "vexora:mex:invalidArgument".
NamedCode setChannelBias(const ChannelTarget& target, std::int32_t polarity);

// The one-call forms.
void setChannelEnabled(std::int32_t channel, bool enabled);
NamedCode setChannelGain(std::int32_t channel, std::int32_t gain);
NamedCode setChannelBias(std::int32_t channel, std::int32_t polarity);

// The device's stored configuration loaded ("load_config"); its status otherwise.
void loadDeviceConfig();
