// When a stream's samples are taken and when its packets reach the chunk
// callback, both on the host's steady clock as offsets from the stream's
// origin (the moment it began streaming). Pure arithmetic, so the schedule is
// tested faster than real time.
//
// Sample k is taken at origin + k / host rate, where the host rate is the
// nominal rate x (1 + drift ppm x 1e-6): a device whose crystal runs fast
// (positive drift) takes its samples sooner on the host's clock. Packet n is
// complete ("due") at the time of sample (n + 1) x P, one sample period after
// its last sample. It arrives:
//   - at its due time, without realistic timing (today's exact schedule);
//   - else with its bunch: packets are handed over B at a time, when the last
//     of the bunch is due, plus the fixed latency and that packet's jitter
//     (0 to jitter, seeded, never negative); an arrival that falls in a stall
//     (stall long, every stallEvery from the origin) waits for its end; no
//     packet overtakes the one before.
#pragma once

#include <chrono>
#include <cstdint>

#include "stream_plan.h"

namespace vxsim::detail {

// A device's own crystal error: from 10 to 50 ppm either way, decided by its serial number.
double deviceDriftPpm(std::uint64_t serialNumber);

class LinkSchedule {
public:
    LinkSchedule(const TimingPlan& timing, std::int32_t rateHz, std::uint32_t samplesPerPacket);

    // Samples per second on the host's clock.
    double hostRateHz() const { return hostRateHz_; }
    // When sample `k` is taken, from the origin.
    std::chrono::nanoseconds sampleTime(std::uint64_t k) const;
    // When packet `n` is complete, from the origin.
    std::chrono::nanoseconds dueTime(std::uint64_t n) const { return sampleTime((n + 1) * samplesPerPacket_); }
    // When packet `n` arrives, from the origin. Called for n = 0, 1, 2 ... in
    // turn (it keeps packets in order).
    std::chrono::nanoseconds nextArrival(std::uint64_t n);

private:
    std::chrono::nanoseconds jitterOf(std::uint64_t n) const;
    std::chrono::nanoseconds afterStalls(std::chrono::nanoseconds at) const;

    TimingPlan timing_;
    std::int32_t rateHz_;
    std::uint64_t samplesPerPacket_;
    double hostRateHz_;
    std::chrono::nanoseconds lastArrival_{0};
};

}  // namespace vxsim::detail
