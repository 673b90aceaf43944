// What a stream is started with, fixed when the stream starts, and what the
// stream thread reads from its manager before every packet.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_layout.h"
#include "channel_settings.h"
#include "model_table.h"

namespace vxsim::detail {

struct StreamPlan {
    std::chrono::milliseconds startDelay{0};
    bool starts = true;
    std::int32_t rateHz = 250;
    std::uint32_t samplesPerPacket = 25;
    std::uint64_t seed = 1;
    double lineFrequencyHz = 50.0;
    std::vector<std::string> sites;                // one per electrode of the device at the start
    FullScale fullScale = fullScaleOfModel(0xFF);  // the rails every value is held within
};

// The channel set and gains in force for the next packet.
struct StreamSnapshot {
    std::shared_ptr<const ChannelLayout> layout;
    std::array<std::uint8_t, kMaxElectrodes> gainMode{};
};

}  // namespace vxsim::detail
