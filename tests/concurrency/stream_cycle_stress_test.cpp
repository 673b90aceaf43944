// The widest simulated headset streaming at 16000 Hz while another thread
// pushes chunks of its own, and MATLAB's thread cycling through start, read,
// stop, disconnect and connect, on an SDK that keeps its promise to wait for
// a callback in flight when the callback is removed and on one that does
// not. Meant to run under ThreadSanitizer and AddressSanitizer as well.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/gateway_state.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 16;
constexpr std::size_t kPushedChannels = 3;  // the stream's chunks have 39

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Every chunk the SDK delivered ends up in exactly one of these.
struct Ledger {
    double read = 0;
    double dropped = 0;
    double drained = 0;
};

class StreamCycleStress : public GatewayTest, public ::testing::WithParamInterface<bool> {
protected:
    // Reads what is queued; checks that nothing in it is older than the
    // stream (its build time, and the stream's sample counter running on).
    bool readOnce(double timeoutMs) {
        Array payload = payloadOf({{"timeout_ms", standin::makeDouble(timeoutMs)}});
        Array result = run("read_chunk", payload.get());
        ledger.dropped += metaNumber(result, "dropped_chunks");
        if (!metaFlag(result, "available")) {
            return false;
        }
        ledger.read += metaNumber(result, "chunk_count");
        for (double receivedAt : standin::doubles(standin::field(metaOf(result), "received_at"))) {
            EXPECT_GE(receivedAt, streamBegan) << "a chunk from before this stream";
        }
        const mxArray* data = dataOf(result);
        const std::size_t rows = standin::rows(data);
        if (rows != kPushedChannels && rows > 0) {
            const std::vector<double> values = standin::doubles(data);
            for (std::size_t k = 0; k < standin::cols(data); ++k) {
                const double counter = values[k * rows + rows - 1];
                EXPECT_GT(counter, lastCounter) << "the stream's counter went back: an old stream's chunk";
                lastCounter = counter;
            }
        }
        return true;
    }

    void startStream() {
        streamBegan = wallSeconds();
        lastCounter = -1;
        // Room for 200 ms of the stream: a disconnect mid-stream, which
        // forgets the drops since the last read, finds none.
        run("start_stream", payloadOf({{"max_buffer_chunks", standin::makeDouble(64)}}).get());
    }

    void readFor(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) {
            readOnce(5);
        }
    }

    // A reader that falls behind: the queue drops its oldest chunks, and the
    // stop keeps the count for the next read.
    void fallBehindAndStop() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ledger.drained += number(run("stop_stream"), "drained_chunks");
        expectNothingLeft("stop_stream");
    }

    // After a stop or a disconnect nothing may be left to read.
    void expectNothingLeft(const char* after) { EXPECT_FALSE(readOnce(0)) << "read something after " << after; }

    void connect() {
        Array link = run("connect", connectPayload("LYX-91E4").get());
        ASSERT_TRUE(link && flag(link, "connected"));
        run("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(16000)}}).get());
    }

    Ledger ledger;
    double streamBegan = 0;
    double lastCounter = -1;
};

TEST_P(StreamCycleStress, EveryChunkIsReadDroppedOrDrainedAndNoneOutlivesItsStream) {
    const std::uint64_t refusedBefore = queueView().refusedCalls;
    ASSERT_TRUE(vxsim::set("chunk_removal_waits", GetParam() ? 1.0 : 0.0));
    ASSERT_TRUE(vxsim::set("connect_delay_ms", 0.0));
    ASSERT_TRUE(vxsim::set("stream_start_delay_ms", 0.0));
    ASSERT_TRUE(vxsim::set("stream_stop_delay_ms", 0.0));
    // Widens the window in which a delivery has read the callback but not yet
    // called it: with the promise broken such calls come after the removal.
    ASSERT_TRUE(vxsim::set("chunk_delivery_delay_ms", 1.0));

    std::atomic<bool> pushing{true};
    std::atomic<int> pushesAccepted{0};
    std::thread pusher([&] {
        std::vector<vxsim::PushChannel> channels(kPushedChannels);
        for (vxsim::PushChannel& channel : channels) {
            channel.type_code = VX_CHANNEL_UINT8;
            channel.bytes.assign(5, 7);
        }
        while (pushing) {
            if (vxsim::pushChunk(channels, 5)) {
                ++pushesAccepted;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    for (int round = 0; round < kRounds; ++round) {
        connect();
        startStream();
        readFor(std::chrono::milliseconds(60));
        switch (round % 3) {
            case 0: {  // stop, then let go of the device
                fallBehindAndStop();
                ledger.drained += number(run("disconnect"), "drained_chunks");
                break;
            }
            case 1: {  // a second stream on the same device, then a disconnect mid-stream
                fallBehindAndStop();
                startStream();
                readFor(std::chrono::milliseconds(30));
                ledger.drained += number(run("disconnect"), "drained_chunks");
                break;
            }
            default:  // a disconnect mid-stream
                ledger.drained += number(run("disconnect"), "drained_chunks");
                break;
        }
        expectNothingLeft("disconnect");
    }
    pushing = false;
    pusher.join();
    // Late deliveries of an SDK that broke its promise have had their time.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ledger.dropped += metaNumber(run("read_chunk"), "dropped_chunks");

    const double delivered = simNumber("chunks_delivered_total");
    const auto refused = static_cast<double>(queueView().refusedCalls - refusedBefore);
    EXPECT_GT(ledger.read, 100.0);
    EXPECT_GT(ledger.dropped, 0.0) << "the bound was reached";
    EXPECT_GT(pushesAccepted.load(), 0);
    EXPECT_EQ(ledger.read + ledger.dropped + ledger.drained + refused, delivered)
        << "read " << ledger.read << ", dropped " << ledger.dropped << ", drained " << ledger.drained
        << ", refused as late " << refused;
    if (GetParam()) {
        EXPECT_EQ(refused, 0.0) << "an SDK that waits out its calls delivers none late";
    }
    EXPECT_EQ(simNumber("stale_handle_calls"), 0.0) << "the SDK was called with a freed manager";
    EXPECT_EQ(queueView().callsInside, 0u);
}

std::string promiseName(const ::testing::TestParamInfo<bool>& promise) { return promise.param ? "Kept" : "Broken"; }

INSTANTIATE_TEST_SUITE_P(RemovalPromise, StreamCycleStress, ::testing::Values(true, false), promiseName);

}  // namespace
