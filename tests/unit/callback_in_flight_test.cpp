// A chunk callback still running, or still to come, when the stream is
// stopped or the manager released, on an SDK whose callback removal does not
// wait for it. Whatever the SDK's thread does then, the gateway must not call
// the SDK with a freed manager, and no chunk of the old stream may reach a
// later read.
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "support/gateway_fixture.h"

namespace {

using standin::Array;

struct InFlightCase {
    const char* what;
    const char* command;    // what ends the stream
    const char* delayName;  // which window the SDK's call sits in
};

void PrintTo(const InFlightCase& c, std::ostream* out) { *out << c.what; }

class CallbackInFlightTest : public GatewayTest, public ::testing::WithParamInterface<InFlightCase> {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        ASSERT_TRUE(vxsim::set("chunk_removal_waits", 0.0));
    }

    standin::CallResult end(const std::string& name) {
        if (name != "connect") {
            return command(name);
        }
        Array payload = connectPayload(deviceName);
        return command(name, payload.get());
    }

    std::string deviceName;
};

TEST_P(CallbackInFlightTest, NothingOfTheOldStreamOutlivesItsEnd) {
    const InFlightCase& c = GetParam();
    // Packets so long that the stream itself delivers nothing meanwhile: the
    // one call in question is a chunk pushed on an SDK thread of its own.
    ASSERT_TRUE(vxsim::set("samples_per_packet", 4096.0));
    deviceName = connectFirstDevice();
    run("start_stream");
    ASSERT_TRUE(vxsim::set(c.delayName, 300.0));
    std::atomic<bool> delivered{false};
    std::thread sdkThread(
        [&delivered] { delivered = vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {0.0})}, 1); });
    if (std::string(c.delayName) == "channel_types_delay_ms") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (queueView().callsInside == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_EQ(queueView().callsInside, 1u) << "the pushed chunk's call is inside";
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // it has read the callback by now
    }

    standin::CallResult ended = end(c.command);
    ASSERT_FALSE(ended.failed) << ended.identifier << ": " << ended.message;
    EXPECT_EQ(queueView().callsInside, 0u) << "no call is left inside";
    sdkThread.join();
    EXPECT_TRUE(delivered) << "the SDK called the old callback after the end began";
    EXPECT_EQ(simNumber("stale_handle_calls"), 0.0) << "no SDK call with a freed manager";
    EXPECT_FALSE(metaFlag(run("read_chunk"), "available"))
        << "a chunk of the old stream reached the queue after its end";
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, CallbackInFlightTest,
    ::testing::Values(InFlightCase{"stop, call inside", "stop_stream", "channel_types_delay_ms"},
                      InFlightCase{"disconnect, call inside", "disconnect", "channel_types_delay_ms"},
                      InFlightCase{"connect, call inside", "connect", "channel_types_delay_ms"},
                      InFlightCase{"close, call inside", "close", "channel_types_delay_ms"},
                      InFlightCase{"stop, call late", "stop_stream", "chunk_delivery_delay_ms"},
                      InFlightCase{"disconnect, call late", "disconnect", "chunk_delivery_delay_ms"},
                      InFlightCase{"connect, call late", "connect", "chunk_delivery_delay_ms"},
                      InFlightCase{"close, call late", "close", "chunk_delivery_delay_ms"}),
    NameFromWhat());

}  // namespace
