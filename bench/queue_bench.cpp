// The chunk queue under a second thread: pushes while another thread takes,
// takes while another thread pushes, the intake's cost per chunk, and the
// wake-up latency from a push to the return of a read waiting for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "stream/chunk_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

// A chunk of the widest simulated headset's packet size, as the callback
// hands it over (its samples move in, nothing is copied).
DataChunk packet() {
    DataChunk chunk;
    chunk.channelCount = 39;
    chunk.sampleCount = 50;
    chunk.samples.assign(39 * 50, 1.0);
    return chunk;
}

VxEegManager* someManager() {
    static int device = 0;
    return reinterpret_cast<VxEegManager*>(&device);
}

void PushWhileAnotherThreadTakes(benchmark::State& state) {
    ChunkQueue queue;
    queue.setMaxBufferChunks(256);
    std::atomic<bool> running{true};
    std::thread reader([&] {
        while (running.load(std::memory_order_relaxed)) {
            benchmark::DoNotOptimize(queue.takeChunks(0, true));
        }
    });
    std::vector<DataChunk> ready(1024, packet());
    std::size_t next = 0;
    for (auto _ : state) {
        queue.pushChunk(std::move(ready[next]));
        next = (next + 1) % ready.size();
        if (next == 0) {
            state.PauseTiming();
            std::fill(ready.begin(), ready.end(), packet());
            state.ResumeTiming();
        }
    }
    running = false;
    reader.join();
}

void TakeWhileAnotherThreadPushes(benchmark::State& state) {
    ChunkQueue queue;
    queue.setMaxBufferChunks(256);
    std::atomic<bool> running{true};
    std::thread writer([&] {
        while (running.load(std::memory_order_relaxed)) {
            queue.pushChunk(DataChunk{});
        }
    });
    std::uint64_t taken = 0;
    for (auto _ : state) {
        taken += queue.takeChunks(0, true).chunks.size();
    }
    running = false;
    writer.join();
    state.counters["chunks_per_take"] = static_cast<double>(taken) / static_cast<double>(state.iterations());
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
    void* const token = queue.openIntake(someManager());
    for (auto _ : state) {
        IntakePass pass = queue.enter(token);
        pass.deliver(DataChunk{});
    }
    queue.closeIntake();
}

// A read waits on an empty queue; another thread pushes one chunk stamped
// with the steady clock; the latency is the read's return less the stamp.
// Counters: p50_us, p99_us, p999_us.
void WakeUpLatency(benchmark::State& state) {
    ChunkQueue queue;
    queue.openIntake(someManager());  // so that a read waits
    std::atomic<std::uint64_t> reads{0};
    std::atomic<bool> running{true};
    std::thread writer([&] {
        std::uint64_t pushed = 0;
        while (running.load()) {
            if (reads.load() != pushed) {
                std::this_thread::yield();
                continue;
            }
            // Let the reader reach its wait first.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            DataChunk chunk;
            chunk.channelCount = 1;
            chunk.sampleCount = 1;
            chunk.samples = {static_cast<double>(Clock::now().time_since_epoch().count())};
            queue.pushChunk(std::move(chunk));
            ++pushed;
        }
    });
    std::vector<double> latencies;
    for (auto _ : state) {
        const ChunkCollection taken = queue.takeChunks(1000, true);
        const auto now = static_cast<double>(Clock::now().time_since_epoch().count());
        if (!taken.chunks.empty()) {
            latencies.push_back((now - taken.chunks.front().samples.front()) / 1000.0);  // ns to us
        }
        reads.fetch_add(1);
    }
    running = false;
    writer.join();
    queue.closeIntake();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) {
        return latencies.empty()
                   ? 0.0
                   : latencies[std::min(latencies.size() - 1,
                                        static_cast<std::size_t>(share * static_cast<double>(latencies.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
}

BENCHMARK(PushWhileAnotherThreadTakes)->UseRealTime();
BENCHMARK(TakeWhileAnotherThreadPushes)->UseRealTime();
BENCHMARK(EmptyChunkPushedDirectly);
BENCHMARK(EmptyChunkThroughIntake);
BENCHMARK(WakeUpLatency)->Iterations(3000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
