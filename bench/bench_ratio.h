// Timing a step beside its limit in one run: each iteration times a batch of
// the step and then a batch of its limit on the same bytes, so whatever else
// the machine does slows both alike. The batch's time is the benchmark's
// (manual time); counter step_us is one step's, and the x_ counters give the
// step's speed as a share of each limit's.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Runs `step` and each limit `repeat` times per iteration. Counter
// "x_<name>" is the limit's time over the step's: 1.0 means the step runs at
// its limit's speed, 0.5 at half of it.
template <typename Step>
void measureAgainst(benchmark::State& state, std::int64_t repeat, Step&& step,
                    std::vector<std::pair<std::string, std::function<void()>>> limits, std::int64_t bytes) {
    double stepSeconds = 0;
    std::vector<double> limitSeconds(limits.size(), 0.0);
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        for (std::int64_t r = 0; r < repeat; ++r) {
            step();
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(elapsed);
        stepSeconds += elapsed;
        for (std::size_t l = 0; l < limits.size(); ++l) {
            const Clock::time_point limitBegin = Clock::now();
            for (std::int64_t r = 0; r < repeat; ++r) {
                limits[l].second();
            }
            limitSeconds[l] += std::chrono::duration<double>(Clock::now() - limitBegin).count();
        }
    }
    for (std::size_t l = 0; l < limits.size(); ++l) {
        state.counters["x_" + limits[l].first] = limitSeconds[l] / stepSeconds;
    }
    const double steps = static_cast<double>(state.iterations()) * static_cast<double>(repeat);
    state.counters["step_us"] = stepSeconds / steps * 1e6;
    state.SetBytesProcessed(state.iterations() * repeat * bytes);
}

// Enough repeats of a step of `bytes` for a batch of about 50 us.
inline std::int64_t repeatsFor(std::int64_t bytes) {
    const std::int64_t perBatch = 50 * 1000 * 8;  // ~8 bytes per ns
    return bytes >= perBatch ? 1 : perBatch / (bytes > 0 ? bytes : 1);
}

}  // namespace bench
