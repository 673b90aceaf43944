// What publishing on the Lab Streaming Layer adds to the chunk callback: the
// gateway's own onDeviceChunk on a packet of the widest headset's shape (32
// electrodes, accelerometer and gyroscope as float32, the uint64 counter;
// 39 channels by 50 samples) with the stream tap closed (no outlet: the
// callback alone) and open with a thread taking from it, as the outlets'
// thread does (liblsl's pushes happen there, never in the callback).
// Compare the two rows' time: each iteration is one chunk.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/sdk_callbacks.h"
#include "stream/stream_state.h"
#include "vxcore.h"
#include "vxsim/control.h"

namespace {

constexpr std::uint64_t kSamples = 50;
constexpr int kElectrodes = 32;

void ChunkCallback(benchmark::State& state) {
    const bool tapOpen = state.range(0) != 0;
    vxsim::reset();
    std::vector<std::uint8_t> types(kElectrodes + 6, VX_CHANNEL_FLOAT32);
    types.push_back(VX_CHANNEL_UINT64);
    vxsim::set("channel_types", vxsim::Value(std::vector<double>(types.begin(), types.end())));
    vx_core_init();
    VxEegManager* manager = vx_eeg_manager_new();
    vxsim::forceConnected(manager, true);
    vxsim::forceStreaming(manager, true);
    StreamState& stream = streamState();
    stream.sampleRateHz.store(1000);
    stream.streamClock.restart(1000.0);
    void* token = stream.chunkQueue.openIntake(manager);

    std::vector<std::vector<float>> floats(types.size() - 1, std::vector<float>(kSamples, 1.25F));
    std::vector<std::uint64_t> counter(kSamples);
    std::vector<const void*> pointers;
    for (const auto& channel : floats) {
        pointers.push_back(channel.data());
    }
    pointers.push_back(counter.data());

    std::atomic<bool> taking{true};
    std::thread taker;
    if (tapOpen) {
        stream.streamTap.open(StreamTap::kDefaultMaxChunks, true);
        taker = std::thread([&] {
            while (taking.load()) {
                benchmark::DoNotOptimize(stream.streamTap.take(std::chrono::milliseconds(10)).chunks.size());
            }
        });
    }
    std::uint64_t next = 0;
    for (auto _ : state) {
        for (std::uint64_t k = 0; k < kSamples; ++k) {
            counter[k] = next + k;
        }
        next += kSamples;
        onDeviceChunk(pointers.data(), kSamples, token);
        if (next % (kSamples * 200) == 0) {
            state.PauseTiming();
            stream.chunkQueue.drainChunks(true);  // as MATLAB's reads would
            state.ResumeTiming();
        }
    }
    taking = false;
    stream.streamTap.close();
    if (taker.joinable()) {
        taker.join();
    }
    stream.chunkQueue.closeIntake();
    stream.chunkQueue.drainChunks(true);
    vx_eeg_manager_free(manager);
    vx_core_close();
}

BENCHMARK(ChunkCallback)->Arg(0)->Arg(1)->ArgName("tap_open")->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
