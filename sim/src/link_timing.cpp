#include "link_timing.h"

#include <algorithm>
#include <cmath>

namespace vxsim::detail {
namespace {

std::uint64_t mix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A uniform number in [0, 1) from 53 bits of `bits`.
double unitOf(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

}  // namespace

double deviceDriftPpm(std::uint64_t serialNumber) {
    const std::uint64_t bits = mix64(serialNumber ^ 0x6C696E6B636C6BULL);
    const double magnitude = 10.0 + 0.1 * static_cast<double>(bits % 401);  // 10.0 to 50.0 in 0.1 steps
    return (bits >> 63) != 0 ? -magnitude : magnitude;
}

LinkSchedule::LinkSchedule(const TimingPlan& timing, std::int32_t rateHz, std::uint32_t samplesPerPacket)
    : timing_(timing),
      rateHz_(rateHz),
      samplesPerPacket_(samplesPerPacket),
      hostRateHz_(timing.realistic ? rateHz * (1.0 + timing.driftPpm * 1e-6) : static_cast<double>(rateHz)) {
    if (!timing_.realistic) {
        timing_ = TimingPlan{};
    }
    timing_.bunchPackets = std::max<std::uint32_t>(timing_.bunchPackets, 1);
}

std::chrono::nanoseconds LinkSchedule::sampleTime(std::uint64_t k) const {
    if (timing_.driftPpm == 0.0) {
        // Integer nanoseconds: no rounding error accumulates from packet to packet.
        const auto rate = static_cast<std::uint64_t>(rateHz_);
        return std::chrono::seconds(k / rate) + std::chrono::nanoseconds((k % rate) * 1000000000ULL / rate);
    }
    const long double seconds = static_cast<long double>(k) / static_cast<long double>(hostRateHz_);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9L)));
}

std::chrono::nanoseconds LinkSchedule::jitterOf(std::uint64_t n) const {
    if (timing_.jitter.count() <= 0) {
        return std::chrono::nanoseconds(0);
    }
    // Squared: most packets come near the fixed latency, a few up to the whole jitter later.
    const double u = unitOf(mix64(timing_.seed ^ mix64(n + 0x4A495454ULL)));
    return std::chrono::nanoseconds(static_cast<std::int64_t>(u * u * static_cast<double>(timing_.jitter.count())));
}

std::chrono::nanoseconds LinkSchedule::afterStalls(std::chrono::nanoseconds at) const {
    const std::int64_t every = timing_.stallEvery.count();
    if (every <= 0 || timing_.stall.count() <= 0) {
        return at;
    }
    const std::int64_t window = at.count() / every;  // the first stall begins one interval after the origin
    const std::chrono::nanoseconds begins(window * every);
    if (window >= 1 && at < begins + timing_.stall) {
        return begins + timing_.stall;
    }
    return at;
}

std::chrono::nanoseconds LinkSchedule::nextArrival(std::uint64_t n) {
    if (!timing_.realistic) {
        return dueTime(n);
    }
    const std::uint64_t bunch = timing_.bunchPackets;
    const std::uint64_t lastOfBunch = (n / bunch) * bunch + bunch - 1;
    const std::chrono::nanoseconds sent = dueTime(lastOfBunch) + timing_.latency + jitterOf(lastOfBunch);
    lastArrival_ = std::max(lastArrival_, afterStalls(sent));
    return lastArrival_;
}

}  // namespace vxsim::detail
