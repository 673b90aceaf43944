// The chunk callback's conversion: the SDK's per-channel arrays of one type
// code (or the simulated headset's own mix) into a chunk's channel-fastest
// doubles, beside a memcpy of the converted bytes into fresh memory (the
// conversion allocates its chunk: its real limit) and into warm memory.
// Counters: x_fresh_memcpy and x_warm_memcpy are the conversion's speed as a
// share of each (1.0: as fast).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "stream/channel_conversion.h"
#include "vxcore.h"

namespace {

// Type code 255 stands for the simulated headset's mix: float32 electrodes
// and motion channels, then a uint64 counter.
constexpr std::int64_t kHeadsetMix = 255;

void Conversion(benchmark::State& state) {
    const auto code = state.range(0);
    const auto channels = static_cast<std::size_t>(state.range(1));
    const auto samples = static_cast<std::size_t>(state.range(2));
    std::vector<std::uint8_t> types(channels, static_cast<std::uint8_t>(code));
    if (code == kHeadsetMix) {
        std::fill(types.begin(), types.end(), VX_CHANNEL_FLOAT32);
        types.back() = VX_CHANNEL_UINT64;
    }
    std::vector<std::vector<unsigned char>> arrays;
    std::vector<const void*> pointers;
    for (std::size_t c = 0; c < channels; ++c) {
        arrays.emplace_back(samples * channelElementSize(types[c]), static_cast<unsigned char>(c + 1));
        pointers.push_back(arrays.back().data());
    }
    const std::size_t bytes = channels * samples * sizeof(double);
    std::vector<double> source(channels * samples, 1.5);
    // Offset by a cache line, so source and target never alias in the
    // cache's 4 KiB index, which would make the limit look slower than it is.
    std::vector<double> warm(channels * samples + 8);

    DataChunk chunk;
    chunk.channelCount = channels;
    chunk.sampleCount = samples;
    bench::measureAgainst(
        state, bench::repeatsFor(static_cast<std::int64_t>(bytes)),
        [&] {
            DataChunk fresh;  // each chunk brings its own storage, as in the callback
            fresh.channelCount = channels;
            fresh.sampleCount = samples;
            convertChannels(fresh, pointers.data(), types.data());
            benchmark::DoNotOptimize(fresh.samples.data());
        },
        {{"fresh_memcpy",
          [&] {
              auto* target = static_cast<double*>(std::malloc(bytes));
              std::memcpy(target, source.data(), bytes);
              benchmark::DoNotOptimize(target);
              std::free(target);
          }},
         {"warm_memcpy",
          [&] {
              std::memcpy(warm.data() + 8, source.data(), bytes);
              benchmark::DoNotOptimize(warm.data());
              benchmark::ClobberMemory();
          }}},
        static_cast<std::int64_t>(bytes));
    state.counters["channels"] = static_cast<double>(channels);
}

// Type codes, then the typical packets (8 to 39 channels by 25 or 50) and a
// large ones (64 by 512, and 64 by 2048: a 1 MiB chunk).
void Shapes(benchmark::internal::Benchmark* b) {
    for (std::int64_t code : {std::int64_t{VX_CHANNEL_FLOAT32}, std::int64_t{VX_CHANNEL_UINT8},
                              std::int64_t{VX_CHANNEL_UINT64}, std::int64_t{VX_CHANNEL_FLOAT64}, kHeadsetMix}) {
        for (const auto& shape : {std::pair<int, int>{8, 25}, {34, 25}, {39, 50}, {64, 512}, {64, 2048}}) {
            b->Args({code, shape.first, shape.second});
        }
    }
    b->ArgNames({"type", "channels", "samples"});
}

BENCHMARK(Conversion)->Apply(Shapes)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
