// The streaming commands against the simulated headset on the paths a
// recording meets rarely: waits that give up, a rate code the gateway does
// not know, a link lost mid-stream, and chunks the callback cannot read.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/gateway_state.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using Clock = std::chrono::steady_clock;

// The streaming waits give up after 10 s; a little less, for the clock's grain.
constexpr auto kStreamWait = std::chrono::milliseconds(9900);

// What a run of reads returned, concatenated; the simulated device's last
// channel is its sample counter.
struct Received {
    std::vector<double> counter;
    std::size_t chunks = 0;
    double dropped = 0;
    double channels = 0;
};

class LiveStreamTest : public GatewayTest {
protected:
    // One read_chunk, its samples and counts added to `received`.
    static bool readInto(Received& received, double timeoutMs) {
        Array payload = payloadOf({{"timeout_ms", standin::makeDouble(timeoutMs)}});
        standin::CallResult result =
            standin::call(&mexFunction, 1, {standin::makeChar("read_chunk").get(), payload.get()});
        EXPECT_FALSE(result.failed) << result.message;
        if (result.failed) {
            return false;
        }
        const mxArray* meta = standin::field(result.outputs[0].get(), "meta");
        received.dropped += standin::scalar(standin::field(meta, "dropped_chunks"));
        if (!standin::logicalValue(standin::field(meta, "available"))) {
            return false;
        }
        const mxArray* data = standin::field(result.outputs[0].get(), "data");
        const std::size_t rows = standin::rows(data);
        received.channels = static_cast<double>(rows);
        const std::vector<double> values = standin::doubles(data);
        for (std::size_t k = 0; rows > 0 && k < standin::cols(data); ++k) {
            received.counter.push_back(values[k * rows + rows - 1]);
        }
        received.chunks += static_cast<std::size_t>(standin::scalar(standin::field(meta, "chunk_count")));
        return true;
    }

    // Reads until `chunks` chunks have arrived or two seconds have passed.
    static void readChunks(Received& received, std::size_t chunks) {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (received.chunks < chunks && Clock::now() < deadline) {
            readInto(received, 200);
        }
    }

    static bool connected() {
        return standin::logicalValue(standin::field(
            standin::call(&mexFunction, 1, {standin::makeChar("is_connected").get()}).outputs[0].get(), "connected"));
    }
};

TEST_F(LiveStreamTest, StartThatNeverStreamsGivesUpAndStaysRegistered) {
    connectFirstDevice();
    setSim("stream_starts", 0.0);
    makeDrops(3);
    Array payload = payloadOf({{"max_buffer_chunks", standin::makeDouble(5)}});
    const auto start = Clock::now();
    EXPECT_FAILS_WITH(command("start_stream", payload.get()), "vexora:state:notStreaming", "Stream did not start.");
    EXPECT_GE(Clock::now() - start, kStreamWait);
    const ChunkQueueView view = queueView();
    EXPECT_TRUE(view.chunks.empty());
    EXPECT_EQ(view.maxBufferChunks, 5u);
    EXPECT_EQ(view.droppedChunks, 0u);
    // The callback stays registered: a chunk the device sends late is kept.
    ASSERT_TRUE(vxsim::pushChunk({{VX_CHANNEL_UINT8, {9}, false}}, 1));
    Received late;
    EXPECT_TRUE(readInto(late, 0));
    EXPECT_EQ(late.counter, (std::vector<double>{9}));
}

TEST_F(LiveStreamTest, StopThatNeverStopsGivesUpAndKeepsTheQueue) {
    connectFirstDevice();
    run("start_stream");
    Received before;
    readChunks(before, 1);
    setSim("stream_stops", 0.0);
    const auto start = Clock::now();
    EXPECT_FAILS_WITH(command("stop_stream"), "vexora:state:streaming", "Stream did not stop.");
    EXPECT_GE(Clock::now() - start, kStreamWait);
    EXPECT_EQ(streamState().sampleRateHz.load(), 250) << "the rate stays";
    // What arrived during the wait is still queued, and the stream goes on.
    EXPECT_GT(queueView().chunks.size(), 10u);
    Received after;
    ASSERT_TRUE(readInto(after, 0));
    ASSERT_FALSE(after.counter.empty());
    EXPECT_EQ(after.counter.front(), before.counter.back() + 1) << "no sample lost to the failed stop";
    EXPECT_EQ(after.dropped, 0.0);
}

TEST_F(LiveStreamTest, RateCodeOutsideTheTableStreamsWithoutARate) {
    setSim("frequency_code", 9.0);
    connectFirstDevice();
    Array started = run("start_stream");
    EXPECT_EQ(number(started, "sample_frequency_hz"), -1.0);
    Array payload = payloadOf({{"timeout_ms", standin::makeDouble(2000)}});
    Array read = run("read_chunk", payload.get());
    ASSERT_TRUE(metaFlag(read, "available"));
    const mxArray* rate = standin::field(metaOf(read), "sample_frequency_hz");
    EXPECT_EQ(standin::rows(rate) + standin::cols(rate), 0u) << "no rate: 0-by-0";
}

TEST_F(LiveStreamTest, LinkLostMidStreamEndsTheWaitAndAllowsANewConnection) {
    connectFirstDevice();
    run("start_stream");
    Received received;
    readChunks(received, 2);
    std::thread headset([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        vxsim::dropConnection();
    });
    // The read waits past the last chunk and returns when the link goes.
    const auto start = Clock::now();
    while (readInto(received, 20000)) {
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "a read must not wait for a lost device";
    headset.join();
    EXPECT_FALSE(connected());
    EXPECT_FALSE(readInto(received, 20000)) << "nothing more comes, at once";
    for (std::size_t k = 1; k < received.counter.size(); ++k) {
        ASSERT_EQ(received.counter[k], received.counter[k - 1] + 1) << "what arrived, whole";
    }

    connectFirstDevice();
    run("start_stream");
    Received again;
    readChunks(again, 1);
    ASSERT_FALSE(again.counter.empty());
    EXPECT_EQ(again.counter.front(), 0.0) << "a new stream from its first sample";
}

// A chunk the callback cannot read is a drop the reader hears of, and the
// sample counter shows exactly the samples those drops held.
TEST_F(LiveStreamTest, ChunksLostToTheTypeQueryAreCountedExactly) {
    connectFirstDevice();
    run("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(500)}}).get());
    run("start_stream");
    Received received;
    readChunks(received, 2);
    vxsim::setFault("vx_eeg_manager_get_stream_channel_data_types", {vxsim::FaultKind::Status, 3, ""});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    vxsim::clearFaults();
    const std::size_t target = received.chunks + 4;
    readChunks(received, target);
    run("stop_stream");
    EXPECT_GE(received.dropped, 3.0) << "about 15 packets of 25 samples were due meanwhile";
    double missing = 0;
    for (std::size_t k = 1; k < received.counter.size(); ++k) {
        ASSERT_GT(received.counter[k], received.counter[k - 1]);
        missing += received.counter[k] - received.counter[k - 1] - 1;
    }
    const double samplesPerPacket = 25;  // the first device of the roster
    EXPECT_EQ(missing, received.dropped * samplesPerPacket);
}

}  // namespace
