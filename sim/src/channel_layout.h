// Which channels a stream carries, in order, with the type code of each: the
// enabled electrodes (float32 microvolts), accelerometer x, y, z and gyroscope
// x, y, z (float32) when the device has them, then the sample counter (uint64).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "channel_settings.h"
#include "vxsim/control.h"

namespace vxsim::detail {

enum class ChannelSource : std::uint8_t { Electrode, Accel, Gyro, Counter, Blank };

struct ChannelSlot {
    ChannelSource source;
    std::uint8_t index;  // electrode number, or axis 0..2
};

struct ChannelLayout {
    std::vector<std::uint8_t> types;  // what the type query reports
    std::vector<ChannelSlot> slots;   // where each channel's values come from
};

// The layout of `device` (records as reported) with `settings`. With
// `typesOverride`, the channel count and types are those of the override; the
// natural channels fill its first positions, converted to the override's types.
std::shared_ptr<const ChannelLayout> makeChannelLayout(const RosterDevice& device, const ChannelSettings& settings,
                                                       const std::optional<std::vector<std::uint8_t>>& typesOverride);

// A layout delivering exactly the given types, for chunks pushed on demand.
std::shared_ptr<const ChannelLayout> makePushLayout(const std::vector<std::uint8_t>& types);

// Element size of a type code; codes outside the table get 8 bytes so that a
// reader of any width stays inside the buffer.
std::size_t bytesPerSample(std::uint8_t typeCode);

bool sameLayout(const ChannelLayout& a, const ChannelLayout& b);

}  // namespace vxsim::detail
