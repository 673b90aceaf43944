// The chunk queue's bound and drop count, and the chunk callback's conversion
// of every channel type.
#include <atomic>
#include <chrono>
#include <limits>
#include <ostream>
#include <thread>
#include <vector>

#include "core/gateway_state.h"
#include "stream/chunk_callback.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;

// Tests the queue between the SDK's chunk callback and the gateway's readers. The bound tests push
// numbered chunks and check which survive and how many are counted as dropped. The callback tests
// push chunks through the simulated SDK, which calls onDeviceChunk with the token from openIntake,
// and then inspect the queued DataChunk. That token ties each call to one opening of the intake:
// once it is closed, calls carrying the old token are refused, and closing waits for a call
// already inside.
class ChunkQueueTest : public GatewayTest {};

std::uint64_t dropped() { return queueView().droppedChunks; }

// The tags count up from 1 in push order, and kept lists the survivors oldest first. With bound 3
// and five pushes, 1 and 2 are dropped and 3, 4, 5 remain, so kept and dropped together add up to
// the pushes.
struct BoundCase {
    const char* what;
    std::uint64_t bound;
    int pushes;
    std::vector<double> kept;
    std::uint64_t dropped;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.what; }

class ChunkQueueBoundTest : public ChunkQueueTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(ChunkQueueBoundTest, FullQueueDropsTheOldestAndCountsIt) {
    const BoundCase& c = GetParam();
    chunkQueue().setMaxBufferChunks(c.bound);
    queueChunks(c.pushes);
    EXPECT_EQ(queuedTags(), c.kept);
    EXPECT_EQ(dropped(), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ChunkQueueBoundTest,
                         ::testing::Values(BoundCase{"bound 3, five pushes", 3, 5, {3, 4, 5}, 2},
                                           BoundCase{"bound 1 replaces", 1, 4, {4}, 3},
                                           BoundCase{"not full drops nothing", 256, 4, {1, 2, 3, 4}, 0}),
                         NameFromWhat());

// Eight drops from ten pushes also show that all ten fitted under the bound in force before it was
// lowered.
TEST_F(ChunkQueueTest, LoweringTheBoundDropsTheOldestAtOnce) {
    queueChunks(10);
    chunkQueue().setMaxBufferChunks(2);
    EXPECT_EQ(queuedTags(), (std::vector<double>{9, 10}));
    EXPECT_EQ(dropped(), 8u);
}

// Six pushes against a bound of 4 drop two. The drain returns the four it discards without adding
// them to the drop count, and the second drain finds nothing yet still resets that count.
TEST_F(ChunkQueueTest, DrainCountsWhatItDiscardsAndResetsDropsOnlyWhenAsked) {
    chunkQueue().setMaxBufferChunks(4);
    queueChunks(6);
    EXPECT_EQ(chunkQueue().drainChunks(false), 4u);
    EXPECT_TRUE(queuedTags().empty());
    EXPECT_EQ(dropped(), 2u) << "drops survive a drain without reset";
    EXPECT_EQ(chunkQueue().drainChunks(true), 0u);
    EXPECT_EQ(dropped(), 0u);
}

TEST_F(ChunkQueueTest, HighWaterMarkIsTheFullestSinceTheStreamStarted) {
    chunkQueue().setMaxBufferChunks(4);
    queueChunks(3);
    (void)chunkQueue().takeChunks(0, true);
    queueChunks(1);
    EXPECT_EQ(chunkQueue().highWaterMark(), 3u) << "a read empties the queue, not the mark";
    queueChunks(6);
    EXPECT_EQ(chunkQueue().highWaterMark(), 4u) << "at the bound, however many came";
    chunkQueue().restartForStream(4);
    EXPECT_EQ(chunkQueue().highWaterMark(), 0u) << "start_stream begins it again";
}

// ---- the device callback ----

DataChunk onlyChunk() {
    // GoogleTest's ASSERT macros need a function returning void, so a wrong count is recorded with
    // EXPECT and an empty queue yields a blank chunk, because front() on an empty vector is
    // undefined.
    const std::vector<DataChunk> chunks = queueView().chunks;
    EXPECT_EQ(chunks.size(), 1u);
    return chunks.empty() ? DataChunk{} : chunks.front();
}

class ChunkCallbackTest : public GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        manager = installManager(true, true);
        streamState().sampleRateHz = 500;
        token = chunkQueue().openIntake(manager);
        vx_eeg_manager_set_callback_chunk(manager, &onDeviceChunk, token);
    }
    VxEegManager* manager = nullptr;
    void* token = nullptr;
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
        {channelOf<float>(VX_CHANNEL_FLOAT32, {0.1f, -1e30f}), channelOf<std::uint8_t>(VX_CHANNEL_UINT8, {0, 255}),
         channelOf<std::uint64_t>(VX_CHANNEL_UINT64, {std::numeric_limits<std::uint64_t>::max(), 1ull << 53}),
         channelOf<double>(VX_CHANNEL_FLOAT64, {1e300, -0.0}), channelOf<double>(7, {5.0, 6.0}), nullChannel},
        2));
    const DataChunk chunk = onlyChunk();
    ASSERT_EQ(chunk.samples.size(), 12u);
    const std::vector<double> first(chunk.samples.begin(), chunk.samples.begin() + 6);
    const std::vector<double> second(chunk.samples.begin() + 6, chunk.samples.end());
    // The largest uint64 rounds up to 2^64 as a double, while 2^53 in the second sample is exact.
    // The last two channels are zero: one has data under the unknown code 7, the other has a null
    // pointer.
    EXPECT_EQ(first, (std::vector<double>{static_cast<double>(0.1f), 0, 18446744073709551616.0, 1e300, 0, 0}));
    EXPECT_EQ(second, (std::vector<double>{static_cast<double>(-1e30f), 255, 9007199254740992.0, -0.0, 0, 0}));
}

TEST_F(ChunkCallbackTest, ChunkIsStampedWithTheWallClock) {
    const double before = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count()) /
                          1e6;
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {1.0})}, 1));
    const double after = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count()) /
                         1e6;
    const DataChunk chunk = onlyChunk();
    // The bounds are cut to whole microseconds, so a finer stamp could lie just past the upper
    // one. One microsecond of slack on each side absorbs that and the rounding of doubles.
    EXPECT_GE(chunk.receivedAt, before - 1e-6);
    EXPECT_LE(chunk.receivedAt, after + 1e-6);
}

TEST_F(ChunkCallbackTest, EmptyChunksAreQueuedLikeAnyOther) {
    ASSERT_TRUE(vxsim::pushChunk({}, 5));
    DataChunk chunk = onlyChunk();
    EXPECT_EQ(chunk.channelCount, 0u);
    EXPECT_EQ(chunk.sampleCount, 5u);
    // onlyChunk expects exactly one chunk, so the first must be gone before the next push.
    chunkQueue().drainChunks(true);
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {})}, 0));
    chunk = onlyChunk();
    EXPECT_EQ(chunk.channelCount, 1u);
    EXPECT_TRUE(chunk.samples.empty());
}

struct TypeQueryFault {
    const char* what;
    vxsim::Fault fault;
};

void PrintTo(const TypeQueryFault& c, std::ostream* out) { *out << c.what; }

class ChunkCallbackTypeQueryTest : public ChunkCallbackTest, public ::testing::WithParamInterface<TypeQueryFault> {};

// Whether the type query returns an error or throws, the push itself must succeed, the chunk must
// count as one drop, and no exception may escape through the SDK's call.
TEST_P(ChunkCallbackTypeQueryTest, ChunkTheTypeQueryCannotDescribeIsCountedAsDropped) {
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_get_stream_channel_data_types", GetParam().fault));
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {1.0, 2.0})}, 2));
    EXPECT_TRUE(queuedTags().empty()) << "nothing queued for a chunk that could not be read";
    EXPECT_EQ(metaNumber(run("read_chunk"), "dropped_chunks"), 1.0);
    // The failed call must have left the intake, since closeIntake waits for calls still inside.
    EXPECT_EQ(queueView().callsInside, 0u);

    vxsim::clearFaults();
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {4.0})}, 1));
    EXPECT_EQ(onlyChunk().samples, (std::vector<double>{4.0})) << "the next chunk is queued again";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChunkCallbackTypeQueryTest,
    ::testing::Values(TypeQueryFault{"a status", {vxsim::FaultKind::Status, 3, ""}},
                      TypeQueryFault{"a status beyond the table", {vxsim::FaultKind::Status, 200, ""}},
                      TypeQueryFault{"a standard exception", {vxsim::FaultKind::ThrowStd, 0, "types gone"}},
                      TypeQueryFault{"another exception", {vxsim::FaultKind::ThrowOther, 0, ""}}),
    NameFromWhat());

// The SDK may call the callback after it was removed, even after a new
// stream began: such a call carries the token of an intake since closed and
// must touch neither the SDK nor the queue.
TEST_F(ChunkCallbackTest, CallOfAClosedStreamTouchesNothing) {
    // The list is discarded: the call is made so that the emptiness check below concerns only what
    // happens from here on.
    sdkCalls();
    const std::uint64_t refusedBefore = queueView().refusedCalls;
    chunkQueue().closeIntake();
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {1.0})}, 1)) << "still registered in the SDK";
    void* const reopened = chunkQueue().openIntake(manager);
    EXPECT_NE(reopened, token) << "a new stream gets a token of its own";
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {2.0})}, 1)) << "the old token, once more";
    EXPECT_TRUE(queuedTags().empty());
    EXPECT_EQ(dropped(), 0u);
    // One refusal came while the intake was closed, the other after it reopened under a different
    // token. Only the difference is compared, so earlier refusals do not matter.
    EXPECT_EQ(queueView().refusedCalls - refusedBefore, 2u);
    EXPECT_TRUE(sdkCalls().empty()) << "a refused call asks the SDK nothing";

    vx_eeg_manager_set_callback_chunk(manager, &onDeviceChunk, reopened);
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {3.0})}, 1));
    EXPECT_EQ(queuedTags(), (std::vector<double>{3.0}));
}

TEST_F(ChunkQueueTest, CallbackWithoutUserDataIsIgnored) {
    installManager(true, true);
    chunkQueue().openIntake(gatewayState().manager);
    const double sample = 1.0;
    const void* channels[] = {&sample};
    // Called directly, not through the simulator, in order to pass null user data while an intake
    // is open.
    onDeviceChunk(channels, 1, nullptr);
    EXPECT_TRUE(queuedTags().empty());
    EXPECT_TRUE(sdkCalls().empty());
}

// ---- the intake ----

TEST_F(ChunkQueueTest, ClosingTheIntakeWaitsForTheCallInside) {
    ChunkQueue& queue = chunkQueue();
    int device = 0;
    // Any non-null address will do as the manager here, because the test makes no SDK call with
    // it. A refused pass is recognised by its null manager.
    void* const token = queue.openIntake(reinterpret_cast<VxEegManager*>(&device));
    std::atomic<bool> inside{false};
    std::thread sdkThread([&] {
        IntakePass pass = queue.enter(token);
        inside = true;
        // Holds the pass open long enough for closeIntake to start while the call is still inside.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pass.deliver(taggedChunk(7));
    });
    // Without this wait the intake could close before the thread entered, and the pass would be
    // refused instead of waited for.
    while (!inside) {
        std::this_thread::yield();
    }
    queue.closeIntake();
    // Had the close not waited, the chunk would still be on its way.
    EXPECT_EQ(queuedTags(), (std::vector<double>{7}));
    EXPECT_EQ(queueView().callsInside, 0u);
    EXPECT_EQ(queue.enter(token).manager(), nullptr) << "closed for later calls";
    // A std::thread destroyed while joinable terminates the program. The checks above use EXPECT,
    // which does not return early, so this join is always reached.
    sdkThread.join();
}

}  // namespace
