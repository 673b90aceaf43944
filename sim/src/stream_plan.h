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
#include "electrode_contact.h"
#include "model_table.h"

namespace vxsim::detail {

// The timing world of one stream, fixed at its start (see TimingSettings).
struct TimingPlan {
    bool realistic = false;
    double driftPpm = 0.0;  // positive: the device's clock runs fast, samples come sooner on the host
    std::chrono::nanoseconds latency{0};
    std::chrono::nanoseconds jitter{0};
    std::chrono::nanoseconds stall{0};
    std::chrono::nanoseconds stallEvery{0};  // zero: no stalls
    std::uint32_t bunchPackets = 1;
    std::uint64_t seed = 1;  // decides each packet's jitter
};

struct StreamPlan {
    std::chrono::milliseconds startDelay{0};
    bool starts = true;
    std::int32_t rateHz = 250;
    std::uint32_t samplesPerPacket = 25;
    std::uint64_t seed = 1;
    double lineFrequencyHz = 50.0;
    std::vector<std::string> sites;                // one per electrode of the device at the start
    std::vector<Contact> contacts;                 // each electrode's contact (good beyond its end)
    FullScale fullScale = fullScaleOfModel(0xFF);  // the rails every value is held within
    TimingPlan timing;
};

// The channel set and gains in force for the next packet.
struct StreamSnapshot {
    std::shared_ptr<const ChannelLayout> layout;
    std::array<std::uint8_t, kMaxElectrodes> gainMode{};
};

}  // namespace vxsim::detail
