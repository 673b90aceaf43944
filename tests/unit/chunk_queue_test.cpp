// The chunk queue's bound and drop count, and the chunk callback's conversion
// of every channel type.
#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

#include "core/gateway_state.h"
#include "stream/chunk_callback.h"
#include "stream/chunk_queue.h"
#include "support/gateway_fixture.h"

namespace {

DataChunk chunkTagged(double tag) {
    DataChunk chunk;
    chunk.samples = {tag};
    chunk.channelCount = 1;
    chunk.sampleCount = 1;
    return chunk;
}

std::vector<double> queuedTags() {
    GatewayState& state = gatewayState();
    std::lock_guard<std::mutex> lock(state.queueMutex);
    std::vector<double> tags;
    for (const DataChunk& chunk : state.chunks) {
        tags.push_back(chunk.samples.at(0));
    }
    return tags;
}

std::uint64_t dropped() {
    GatewayState& state = gatewayState();
    std::lock_guard<std::mutex> lock(state.queueMutex);
    return state.droppedChunks;
}

struct BoundCase {
    const char* what;
    std::uint64_t bound;
    int pushes;
    std::vector<double> kept;
    std::uint64_t dropped;
};

TEST_F(GatewayTest, FullQueueDropsTheOldestAndCountsIt) {
    const BoundCase cases[] = {
        {"bound 3, five pushes", 3, 5, {3, 4, 5}, 2},
        {"bound 1 replaces", 1, 4, {4}, 3},
        {"not full drops nothing", 256, 4, {1, 2, 3, 4}, 0},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        drainChunks(true);
        setMaxBufferChunks(c.bound);
        for (int i = 1; i <= c.pushes; ++i) {
            pushChunk(chunkTagged(i));
        }
        EXPECT_EQ(queuedTags(), c.kept);
        EXPECT_EQ(dropped(), c.dropped);
    }
}

TEST_F(GatewayTest, LoweringTheBoundDropsTheOldestAtOnce) {
    for (int i = 1; i <= 10; ++i) {
        pushChunk(chunkTagged(i));
    }
    setMaxBufferChunks(2);
    EXPECT_EQ(queuedTags(), (std::vector<double>{9, 10}));
    EXPECT_EQ(dropped(), 8u);
}

TEST_F(GatewayTest, DrainCountsWhatItDiscardsAndResetsDropsOnlyWhenAsked) {
    setMaxBufferChunks(4);
    for (int i = 1; i <= 6; ++i) {
        pushChunk(chunkTagged(i));
    }
    EXPECT_EQ(drainChunks(false), 4u);
    EXPECT_TRUE(queuedTags().empty());
    EXPECT_EQ(dropped(), 2u) << "drops survive a drain without reset";
    EXPECT_EQ(drainChunks(true), 0u);
    EXPECT_EQ(dropped(), 0u);
}

// ---- the device callback ----

template <typename T>
vxsim::PushChannel channelOf(std::uint8_t code, const std::vector<T>& values) {
    vxsim::PushChannel channel;
    channel.type_code = code;
    channel.bytes.resize(values.size() * sizeof(T));
    if (!values.empty()) {
        std::memcpy(channel.bytes.data(), values.data(), channel.bytes.size());
    }
    return channel;
}

DataChunk onlyChunk() {
    GatewayState& state = gatewayState();
    std::lock_guard<std::mutex> lock(state.queueMutex);
    EXPECT_EQ(state.chunks.size(), 1u);
    return state.chunks.empty() ? DataChunk{} : state.chunks.front();
}

class ChunkCallbackTest : public GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        manager = installManager(true, true);
        gatewayState().sampleRateHz = 500;
        vx_eeg_manager_set_callback_chunk(manager, &onDeviceChunk, &gatewayState());
    }
    VxEegManager* manager = nullptr;
};

TEST_F(ChunkCallbackTest, ChannelsInterleaveChannelFastest) {
    ASSERT_TRUE(vxsim::pushChunk({channelOf<float>(VX_CHANNEL_FLOAT32, {1.5f, 2.5f, 3.5f}),
                                  channelOf<double>(VX_CHANNEL_FLOAT64, {-1.0, -2.0, -3.0})},
                                 3));
    const DataChunk chunk = onlyChunk();
    EXPECT_EQ(chunk.channelCount, 2u);
    EXPECT_EQ(chunk.sampleCount, 3u);
    EXPECT_EQ(chunk.samples, (std::vector<double>{1.5, -1.0, 2.5, -2.0, 3.5, -3.0}));
    EXPECT_EQ(chunk.sampleRateHz, 500);
}

TEST_F(ChunkCallbackTest, EveryTypeCodeConvertsAndOthersStayZero) {
    vxsim::PushChannel nullChannel;
    nullChannel.type_code = VX_CHANNEL_FLOAT64;
    nullChannel.null_pointer = true;
    ASSERT_TRUE(vxsim::pushChunk(
        {channelOf<float>(VX_CHANNEL_FLOAT32, {0.1f, -1e30f}),
         channelOf<std::uint8_t>(VX_CHANNEL_UINT8, {0, 255}),
         channelOf<std::uint64_t>(VX_CHANNEL_UINT64, {std::numeric_limits<std::uint64_t>::max(), 1ull << 53}),
         channelOf<double>(VX_CHANNEL_FLOAT64, {1e300, -0.0}), channelOf<double>(7, {5.0, 6.0}), nullChannel},
        2));
    const DataChunk chunk = onlyChunk();
    ASSERT_EQ(chunk.samples.size(), 12u);
    const std::vector<double> first(chunk.samples.begin(), chunk.samples.begin() + 6);
    const std::vector<double> second(chunk.samples.begin() + 6, chunk.samples.end());
    EXPECT_EQ(first, (std::vector<double>{static_cast<double>(0.1f), 0, 18446744073709551616.0, 1e300, 0, 0}));
    EXPECT_EQ(second, (std::vector<double>{static_cast<double>(-1e30f), 255, 9007199254740992.0, -0.0, 0, 0}));
}

TEST_F(ChunkCallbackTest, ChunkIsStampedWithTheWallClock) {
    const double before = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count()) / 1e6;
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {1.0})}, 1));
    const double after = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count()) / 1e6;
    const DataChunk chunk = onlyChunk();
    EXPECT_GE(chunk.receivedAt, before - 1e-6);
    EXPECT_LE(chunk.receivedAt, after + 1e-6);
}

TEST_F(ChunkCallbackTest, EmptyChunksAreQueuedLikeAnyOther) {
    ASSERT_TRUE(vxsim::pushChunk({}, 5));
    DataChunk chunk = onlyChunk();
    EXPECT_EQ(chunk.channelCount, 0u);
    EXPECT_EQ(chunk.sampleCount, 5u);
    drainChunks(true);
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {})}, 0));
    chunk = onlyChunk();
    EXPECT_EQ(chunk.channelCount, 1u);
    EXPECT_TRUE(chunk.samples.empty());
}

TEST_F(ChunkCallbackTest, CallbackAfterTheManagerIsGoneChangesNothing) {
    gatewayState().manager = nullptr;
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {1.0})}, 1, manager));
    EXPECT_TRUE(queuedTags().empty());
    EXPECT_EQ(dropped(), 0u);
    gatewayState().manager = manager;  // the fixture's teardown frees it
}

TEST_F(GatewayTest, CallbackWithoutUserDataIsIgnored) {
    installManager(true, true);
    const double sample = 1.0;
    const void* channels[] = {&sample};
    onDeviceChunk(channels, 1, nullptr);
    EXPECT_TRUE(queuedTags().empty());
}

}  // namespace
