// The per-electrode acquisition settings of a connected device, and the last
// arguments each setter received (whatever the channel number).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vxsim::detail {

constexpr std::size_t kMaxElectrodes = 256;  // electrode counts are bytes

struct ChannelSettings {
    std::array<std::uint8_t, kMaxElectrodes> enabled;
    std::array<std::uint8_t, kMaxElectrodes> gainMode;
    std::array<std::uint8_t, kMaxElectrodes> bias;

    ChannelSettings() { restoreDefaults(); }
    // What a headset powers up with: every electrode on, gain X1, no bias.
    void restoreDefaults() {
        enabled.fill(1);
        gainMode.fill(0);
        bias.fill(0);
    }
};

struct SetterCall {
    std::uint16_t channel = 0;
    std::uint8_t value = 0;
};

struct LastSetterCalls {
    std::optional<SetterCall> enabled;
    std::optional<SetterCall> gain;
    std::optional<SetterCall> bias;
};

}  // namespace vxsim::detail
