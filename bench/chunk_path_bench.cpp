// The data path of one chunk: conversion in the chunk callback, the queue,
// and packing into the MATLAB matrix, each next to a plain memory copy of the
// same bytes measured in the same run (compare bytes_per_second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/gateway_state.h"
#include "stream/chunk_callback.h"
#include "stream/chunk_queue.h"
#include "stream/chunk_reader.h"
#include "vxsim/control.h"

namespace {

constexpr std::uint64_t kChannels = 40;

void MemcpyBaseline(benchmark::State& state) {
    const auto samples = static_cast<std::size_t>(state.range(0));
    std::vector<double> source(kChannels * samples, 1.0);
    // Offset by a cache line so source and target never alias in the cache's
    // 4 KiB index, which would make the baseline look slower than it is.
    std::vector<double> target(source.size() + 8);
    for (auto _ : state) {
        std::memcpy(target.data() + 8, source.data(), source.size() * sizeof(double));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size() * sizeof(double)));
}

// The callback's work on the simulated device's channels: type query,
// conversion, push into a full queue (so each push also drops one).
void DeviceChunkToQueue(benchmark::State& state) {
    const auto samples = static_cast<std::uint64_t>(state.range(0));
    vxsim::reset();
    vx_core_init();
    VxEegManager* manager = vx_eeg_manager_new();
    vxsim::forceConnected(manager, true);
    GatewayState& gateway = gatewayState();
    gateway.manager = manager;
    gateway.chunkQueue.setMaxBufferChunks(4);
    void* const token = gateway.chunkQueue.openIntake(manager);

    // The simulated device's own channel set; 8 bytes a sample fits every type.
    const std::uint8_t* types = nullptr;
    std::uint64_t channelCount = 0;
    vx_eeg_manager_get_stream_channel_data_types(manager, &types, &channelCount);
    std::vector<std::vector<double>> buffers(channelCount, std::vector<double>(samples, 1.5));
    std::vector<const void*> pointers;
    for (const auto& buffer : buffers) {
        pointers.push_back(buffer.data());
    }
    for (auto _ : state) {
        onDeviceChunk(pointers.data(), samples, token);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * channelCount * samples * sizeof(double)));
    state.counters["channels"] = static_cast<double>(channelCount);
    gateway.chunkQueue.closeIntake();
    gateway.chunkQueue.drainChunks(true);
    gateway.manager = nullptr;
    vx_eeg_manager_free(manager);
    vxsim::reset();
}

void PackChunksIntoMatrix(benchmark::State& state) {
    const auto samples = static_cast<std::uint64_t>(state.range(0));
    ChunkCollection collection;
    collection.available = true;
    for (int i = 0; i < 8; ++i) {
        DataChunk chunk;
        chunk.channelCount = kChannels;
        chunk.sampleCount = samples / 8;
        chunk.samples.assign(kChannels * chunk.sampleCount, 2.0);
        collection.chunks.push_back(std::move(chunk));
    }
    for (auto _ : state) {
        mxArray* result = packChunkResult(collection);
        benchmark::DoNotOptimize(result);
        mxDestroyArray(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChannels * (samples / 8) * 8 * sizeof(double)));
}

// What the intake costs a chunk: an empty chunk (nothing to allocate or copy)
// pushed straight into a full queue, and the same through the intake as the
// callback does it (enter, then deliver).
void EmptyChunkPushedDirectly(benchmark::State& state) {
    ChunkQueue queue;
    queue.setMaxBufferChunks(4);
    for (auto _ : state) {
        queue.pushChunk(DataChunk{});
    }
}

void EmptyChunkThroughIntake(benchmark::State& state) {
    ChunkQueue queue;
    queue.setMaxBufferChunks(4);
    int device = 0;
    void* const token = queue.openIntake(reinterpret_cast<VxEegManager*>(&device));
    for (auto _ : state) {
        IntakePass pass = queue.enter(token);
        pass.deliver(DataChunk{});
    }
    queue.closeIntake();
}

BENCHMARK(EmptyChunkPushedDirectly);
BENCHMARK(EmptyChunkThroughIntake);
BENCHMARK(MemcpyBaseline)->Arg(256)->Arg(4096);
BENCHMARK(DeviceChunkToQueue)->Arg(256)->Arg(4096);
BENCHMARK(PackChunksIntoMatrix)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
