/*
 * Builds channel layouts in which types and slots run in parallel, so entry i of both describes
 * channel i. Every append to one is therefore matched in the other, and an override resizes the
 * slots to fit its types.
 */
#include "channel_layout.h"

namespace vxsim::detail {

std::shared_ptr<const ChannelLayout> makeChannelLayout(const RosterDevice& device, const ChannelSettings& settings,
                                                       const std::optional<std::vector<std::uint8_t>>& typesOverride) {
    auto layout = std::make_shared<ChannelLayout>();
    for (std::size_t electrode = 0; electrode < device.electrode_count; ++electrode) {
        if (settings.enabled[electrode] != 0) {
            // The slot stores the electrode's number, not its channel position: with electrode 1
            // off, channel 1 carries electrode 2.
            layout->slots.push_back({ChannelSource::Electrode, static_cast<std::uint8_t>(electrode)});
            layout->types.push_back(VX_CHANNEL_FLOAT32);
        }
    }
    for (std::uint8_t axis = 0; device.has_accel != 0 && axis < 3; ++axis) {
        layout->slots.push_back({ChannelSource::Accel, axis});
        layout->types.push_back(VX_CHANNEL_FLOAT32);
    }
    for (std::uint8_t axis = 0; device.has_gyro != 0 && axis < 3; ++axis) {
        layout->slots.push_back({ChannelSource::Gyro, axis});
        layout->types.push_back(VX_CHANNEL_FLOAT32);
    }
    // With 6 electrodes enabled and both sensors present, the counter follows 6 + 3 + 3 channels,
    // at index 12.
    layout->slots.push_back({ChannelSource::Counter, 0});
    layout->types.push_back(VX_CHANNEL_UINT64);

    if (typesOverride) {
        layout->types = *typesOverride;
        // Cuts or pads at the end: for 13 natural channels, 15 types add two Blank slots, while 4
        // types keep the first four and lose the counter.
        layout->slots.resize(layout->types.size(), ChannelSlot{ChannelSource::Blank, 0});
    }
    return layout;
}

std::shared_ptr<const ChannelLayout> makePushLayout(const std::vector<std::uint8_t>& types) {
    auto layout = std::make_shared<ChannelLayout>();
    layout->types = types;
    layout->slots.assign(types.size(), ChannelSlot{ChannelSource::Blank, 0});
    return layout;
}

std::size_t bytesPerSample(std::uint8_t typeCode) {
    switch (typeCode) {
        case VX_CHANNEL_FLOAT32:
            return 4;
        case VX_CHANNEL_UINT8:
            return 1;
        default:
            return 8;
    }
}

bool sameLayout(const ChannelLayout& a, const ChannelLayout& b) {
    // Equal slot counts are checked first, so the loop can index both vectors by the size of one.
    if (a.types != b.types || a.slots.size() != b.slots.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.slots.size(); ++i) {
        if (a.slots[i].source != b.slots[i].source || a.slots[i].index != b.slots[i].index) {
            return false;
        }
    }
    return true;
}

}  // namespace vxsim::detail
