// CPU cost of the simulated SDK's stream thread: a LYX headset (32 electrodes,
// accelerometer, gyroscope and counter: the widest channel set) streaming at
// 16000 Hz, and at 250 Hz for comparison. The callback does what the
// gateway's does at the least: it asks for the channel types and reads every
// value. Reported counters:
//   cpu_percent    process CPU time / wall time while streaming, in percent
//                  of one core (std::clock measures process CPU time here)
//   samples_per_s  samples per channel delivered per second of wall time
//   channels       channels per packet
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>

#include "vxcore.h"
#include "vxsim/control.h"

namespace {

struct Consumer {
    VxEegManager* manager = nullptr;
    std::atomic<std::uint64_t> samples{0};
    std::atomic<std::uint64_t> channels{0};
    double sink = 0.0;  // written only by the stream thread

    static void onChunk(const void* const* data, std::uint64_t count, void* user) {
        auto* self = static_cast<Consumer*>(user);
        const std::uint8_t* types = nullptr;
        std::uint64_t channelCount = 0;
        vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &channelCount);
        double sum = 0.0;
        for (std::uint64_t c = 0; c < channelCount; ++c) {
            const auto* bytes = static_cast<const unsigned char*>(data[c]);
            for (std::uint64_t k = 0; k < count; ++k) {
                if (types[c] == VX_CHANNEL_FLOAT32) {
                    float value;
                    std::memcpy(&value, bytes + k * sizeof value, sizeof value);
                    sum += value;
                } else if (types[c] == VX_CHANNEL_UINT64) {
                    std::uint64_t value;
                    std::memcpy(&value, bytes + k * sizeof value, sizeof value);
                    sum += static_cast<double>(value);
                }
            }
        }
        self->sink += sum;
        self->channels.store(channelCount, std::memory_order_relaxed);
        self->samples.fetch_add(count, std::memory_order_relaxed);
    }
};

std::string lyxName() {
    for (const vxsim::RosterDevice& device : vxsim::roster()) {
        if (device.model == 3) {
            return device.name;
        }
    }
    return {};
}

double processCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// state.range(0): the frequency code (0 = 16000 Hz, 6 = 250 Hz).
void BM_SimStreamThread(benchmark::State& state) {
    vxsim::reset();
    vxsim::set("connect_delay_ms", 0.0);
    vxsim::set("stream_start_delay_ms", 0.0);
    vx_core_init();
    Consumer consumer;
    consumer.manager = vx_eeg_manager_new();
    vx_eeg_manager_connect(consumer.manager, lyxName().c_str(), nullptr, nullptr);
    while (vx_eeg_manager_is_connected(consumer.manager) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (vx_eeg_manager_set_data_stream_rate(consumer.manager, static_cast<std::uint8_t>(state.range(0))) != 0) {
        state.SkipWithError("the rate was refused");
        return;
    }
    vx_eeg_manager_set_callback_chunk(consumer.manager, &Consumer::onChunk, &consumer);
    vx_eeg_manager_start_stream(consumer.manager, nullptr, nullptr);
    while (consumer.samples.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    double cpu = 0.0;
    double wall = 0.0;
    std::uint64_t samples = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const std::uint64_t samplesBefore = consumer.samples.load();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        state.SetIterationTime(elapsed);
        wall += elapsed;
        cpu += processCpuSeconds() - cpuBefore;
        samples += consumer.samples.load() - samplesBefore;
    }

    vx_eeg_manager_set_callback_chunk(consumer.manager, nullptr, nullptr);
    vx_eeg_manager_stop_stream(consumer.manager, nullptr, nullptr);
    vx_eeg_manager_free(consumer.manager);
    vx_core_close();
    benchmark::DoNotOptimize(consumer.sink);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["samples_per_s"] = static_cast<double>(samples) / wall;
    state.counters["channels"] = static_cast<double>(consumer.channels.load());
}

BENCHMARK(BM_SimStreamThread)
    ->ArgName("rate_code")
    ->Arg(0)
    ->Arg(6)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
