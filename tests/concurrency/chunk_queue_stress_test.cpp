// Producers on threads of their own against a consumer on the test's thread:
// every chunk pushed is either taken, dropped (and counted) or drained.
// Meant to run under ThreadSanitizer as well.
#include <atomic>
#include <thread>
#include <vector>

#include "core/gateway_state.h"
#include "stream/chunk_queue.h"
#include "support/gateway_fixture.h"

namespace {

constexpr int kChunksPerProducer = 20000;

DataChunk smallChunk(int producer, int index) {
    DataChunk chunk;
    chunk.samples = {static_cast<double>(producer), static_cast<double>(index)};
    chunk.channelCount = 2;
    chunk.sampleCount = 1;
    return chunk;
}

// Takes the queue's chunks and the drop count, as a read does.
std::uint64_t takeAll(std::uint64_t& droppedSeen, std::vector<int>& lastIndexOf) {
    ChunkCollection taken = chunkQueue().takeChunks(1, true);
    droppedSeen += taken.droppedChunks;
    for (const DataChunk& chunk : taken.chunks) {
        const auto producer = static_cast<std::size_t>(chunk.samples[0]);
        const int index = static_cast<int>(chunk.samples[1]);
        EXPECT_GT(index, lastIndexOf[producer]) << "chunks of one producer must stay in order";
        lastIndexOf[producer] = index;
    }
    return taken.chunks.size();
}

class ChunkQueueStress : public GatewayTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(ChunkQueueStress, NoChunkIsLostUncounted) {
    chunkQueue().setMaxBufferChunks(GetParam());
    static int device = 0;
    chunkQueue().openIntake(reinterpret_cast<VxEegManager*>(&device));  // so a waiting take waits
    constexpr int kProducers = 2;
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, &running] {
            for (int i = 0; i < kChunksPerProducer; ++i) {
                chunkQueue().pushChunk(smallChunk(p, i));
            }
            running.fetch_sub(1);
        });
    }
    std::uint64_t taken = 0;
    std::uint64_t dropped = 0;
    std::uint64_t drained = 0;
    std::vector<int> lastIndexOf(kProducers, -1);
    int round = 0;
    while (running.load() > 0) {
        if (++round % 50 == 0) {
            drained += chunkQueue().drainChunks(false);  // a stop_stream racing the producers
        } else {
            taken += takeAll(dropped, lastIndexOf);
        }
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    taken += takeAll(dropped, lastIndexOf);
    EXPECT_EQ(taken + dropped + drained, static_cast<std::uint64_t>(kProducers * kChunksPerProducer));
    EXPECT_TRUE(queueView().chunks.empty());
}

INSTANTIATE_TEST_SUITE_P(Bounds, ChunkQueueStress, ::testing::Values(1u, 4u, 256u));

}  // namespace
