// The stream tap: what the chunk callback hands a publisher beside MATLAB.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "stream/stream_tap.h"

namespace {

using namespace std::chrono_literals;

DataChunk chunkNumbered(double first) {
    DataChunk chunk;
    chunk.channelCount = 1;
    chunk.sampleCount = 2;
    chunk.samples.assign({first, first + 1});
    return chunk;
}

TEST(StreamTap, AClosedTapTakesNothing) {
    StreamTap tap;
    tap.offerChunk(chunkNumbered(0), true);
    tap.offerMarker("ignored", 1.0);
    const TapCollection taken = tap.take(0ms);
    EXPECT_FALSE(taken.open);
    EXPECT_TRUE(taken.chunks.empty());
    EXPECT_TRUE(taken.markers.empty());
}

TEST(StreamTap, AtTheBoundTheOldestChunksAreDroppedAndCounted) {
    StreamTap tap;
    tap.open(3, true);
    for (int i = 0; i < 5; ++i) {
        tap.offerChunk(chunkNumbered(10.0 * i), i % 2 == 0);
    }
    tap.offerMarker("first", 1.5);
    tap.offerMarker("second", 2.5);
    const TapCollection taken = tap.take(0ms);
    EXPECT_TRUE(taken.open);
    EXPECT_EQ(taken.droppedChunks, 2U);
    ASSERT_EQ(taken.chunks.size(), 3U);
    EXPECT_EQ(taken.chunks[0].chunk.samples[0], 20.0);  // the newest three, oldest first
    EXPECT_EQ(taken.chunks[2].chunk.samples[1], 41.0);
    EXPECT_TRUE(taken.chunks[0].counterLast);
    EXPECT_FALSE(taken.chunks[1].counterLast);
    ASSERT_EQ(taken.markers.size(), 2U);
    EXPECT_EQ(taken.markers[0].text, "first");
    EXPECT_EQ(taken.markers[1].hostTimeS, 2.5);
    // Taken once: the next take starts from nothing, drops counted again from 0.
    const TapCollection next = tap.take(0ms);
    EXPECT_TRUE(next.chunks.empty());
    EXPECT_EQ(next.droppedChunks, 0U);
}

TEST(StreamTap, ClosingWakesTheTakerWhoseLastTakeHoldsEverythingOfferedBefore) {
    StreamTap tap;
    tap.open(8, true);
    std::atomic<bool> woke{false};
    std::vector<TappedMarker> last;
    std::size_t chunks = 0;
    std::thread taker([&] {
        for (;;) {
            TapCollection taken = tap.take(10s);
            chunks += taken.chunks.size();
            last.insert(last.end(), taken.markers.begin(), taken.markers.end());
            if (!taken.open) {
                woke = true;
                return;
            }
        }
    });
    std::this_thread::sleep_for(20ms);
    tap.offerChunk(chunkNumbered(0), true);
    tap.offerMarker("end", 3.0);
    tap.close();
    taker.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(chunks, 1U);
    ASSERT_EQ(last.size(), 1U);
    EXPECT_EQ(last[0].text, "end");
    // Closed: nothing more comes in.
    tap.offerChunk(chunkNumbered(0), true);
    tap.offerMarker("late", 4.0);
    const TapCollection after = tap.take(0ms);
    EXPECT_TRUE(after.chunks.empty());
    EXPECT_TRUE(after.markers.empty());
}

TEST(StreamTap, MarkersAreTakenOnlyWhenAskedForAndBoundedWellFormed) {
    StreamTap tap;
    tap.open(8, false);
    tap.offerMarker("not published", 1.0);
    tap.offerChunk(chunkNumbered(0), true);
    TapCollection taken = tap.take(0ms);
    EXPECT_TRUE(taken.markers.empty());
    EXPECT_EQ(taken.chunks.size(), 1U);
    tap.open(8, true);
    tap.offerMarker(std::string(5000, 'x') + "\xFF", 2.0);
    tap.offerMarker("a\xC3z", 3.0);
    taken = tap.take(0ms);
    ASSERT_EQ(taken.markers.size(), 2U);
    EXPECT_EQ(taken.markers[0].text, std::string(1024, 'x'));
    EXPECT_EQ(taken.markers[1].text, "a?z");
    tap.close();
}

TEST(StreamTap, EveryChunkOfferedIsTakenOrCountedWhileBothRun) {
    StreamTap tap;
    tap.open(4, true);
    constexpr int kChunks = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kChunks; ++i) {
            tap.offerChunk(chunkNumbered(i), true);
        }
    });
    std::uint64_t taken = 0;
    std::uint64_t dropped = 0;
    double last = -1.0;
    bool inOrder = true;
    while (taken + dropped < kChunks) {
        const TapCollection got = tap.take(50ms);
        dropped += got.droppedChunks;
        for (const TappedChunk& chunk : got.chunks) {
            inOrder = inOrder && chunk.chunk.samples[0] > last;
            last = chunk.chunk.samples[0];
        }
        taken += got.chunks.size();
    }
    producer.join();
    EXPECT_EQ(taken + dropped, static_cast<std::uint64_t>(kChunks));
    EXPECT_TRUE(inOrder);
    tap.close();
}

}  // namespace
