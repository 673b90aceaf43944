// Packing queued chunks into the read_chunk result, on the stand-in host:
// 1 to 1000 chunks of the widest simulated headset's packets (39 channels by
// 50 samples), beside one memcpy per chunk into freshly allocated memory of
// the matrix's size (the pack's real limit: its matrix is new every read)
// and into warm memory. Counters x_fresh_memcpy, x_warm_memcpy: the pack's
// speed as a share of each (1.0: as fast).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "gateway/chunk_result.h"
#include "mex.h"
#include "standin/host.h"
#include "stream/chunk_queue.h"

namespace {

constexpr std::uint64_t kChannels = 39;
constexpr std::uint64_t kSamples = 50;

void PackChunks(benchmark::State& state) {
    // The stand-in poisons uninitialised matrices for the tests; MATLAB and
    // Octave leave them as allocated, and so the pack is measured.
    standin::setPoisonUninitialised(false);
    const auto count = static_cast<std::size_t>(state.range(0));
    ChunkCollection collection;
    collection.available = true;
    for (std::size_t i = 0; i < count; ++i) {
        DataChunk chunk;
        chunk.channelCount = kChannels;
        chunk.sampleCount = kSamples;
        chunk.sampleRateHz = 16000;
        chunk.samples.assign(kChannels * kSamples, static_cast<double>(i));
        collection.chunks.push_back(std::move(chunk));
    }
    const std::size_t chunkBytes = kChannels * kSamples * sizeof(double);
    const std::size_t bytes = chunkBytes * count;
    std::vector<double> warm(kChannels * kSamples * count + 8);  // +8: see conversion_bench.cpp
    const auto copyEach = [&](double* target) {
        for (const DataChunk& chunk : collection.chunks) {
            std::memcpy(target, chunk.samples.data(), chunkBytes);
            target += chunk.samples.size();
        }
    };
    bench::measureAgainst(
        state, bench::repeatsFor(static_cast<std::int64_t>(bytes)),
        [&] {
            mxArray* result = packChunkResult(collection);
            benchmark::DoNotOptimize(result);
            mxDestroyArray(result);
        },
        {{"fresh_memcpy",
          [&] {
              auto* target = static_cast<double*>(std::malloc(bytes));
              copyEach(target);
              benchmark::DoNotOptimize(target);
              std::free(target);
          }},
         {"warm_memcpy",
          [&] {
              copyEach(warm.data() + 8);
              benchmark::DoNotOptimize(warm.data());
              benchmark::ClobberMemory();
          }}},
        static_cast<std::int64_t>(bytes));
}

BENCHMARK(PackChunks)->ArgName("chunks")->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
