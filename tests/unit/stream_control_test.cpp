// start_stream and stop_stream: their checks in order, the SDK calls they
// make, and the queue and rate they leave behind.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "core/sample_rate_codes.h"
#include "stream/chunk_queue.h"
#include "stream/stream_control.h"
#include "support/gateway_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using standin::Array;

void queueOne() {
    DataChunk chunk;
    chunk.channelCount = 1;
    chunk.sampleCount = 1;
    chunk.samples = {1.0};
    chunkQueue().pushChunk(std::move(chunk));
}

std::size_t queued() { return queueView().chunks.size(); }

TEST_F(GatewayTest, StartNeedsAConnectedDeviceBeforeItReadsThePayload) {
    Array bad = payloadOf({{"max_buffer_chunks", standin::makeDouble(0)}});
    EXPECT_FAILS_WITH(command("start_stream", bad.get()), "vexora:state:notConnected",
                      "No active EEG manager. Call vx_connect first.");
    installManager(false);
    EXPECT_FAILS_WITH(command("start_stream", bad.get()), "vexora:state:notConnected",
                      "No device connected. Call vx_connect first.");
}

TEST_F(GatewayTest, BufferBoundMustBeAPositive32BitNumber) {
    installManager(true);
    const struct {
        std::function<Array()> value;
        const char* message;
    } cases[] = {
        {[] { return standin::makeDouble(0); }, "\"max_buffer_chunks\" must be positive."},
        {[] { return standin::makeDouble(-5); }, "\"max_buffer_chunks\" must be positive."},
        {[] { return standin::makeDouble(0.5); }, "\"max_buffer_chunks\" must be positive."},
        {[] { return standin::makeDouble(3e9); }, "\"max_buffer_chunks\" must be positive."},
        {[] { return standin::makeDouble(1e12); }, "\"max_buffer_chunks\" must be positive."},
        {[] { return standin::makeLogical(true); }, "\"max_buffer_chunks\" must be numeric."},
        {[] { return standin::makeDouble(HUGE_VAL); }, "\"max_buffer_chunks\" must be finite."},
    };
    for (const auto& c : cases) {
        queueOne();
        Array payload = payloadOf({{"max_buffer_chunks", c.value()}});
        EXPECT_FAILS_WITH(command("start_stream", payload.get()), "vexora:mex:invalidArgument", c.message);
        EXPECT_EQ(queued(), 1u) << "a refused start leaves the queue alone";
        chunkQueue().drainChunks(true);
    }
    const Calls calls = sdkCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "vx_eeg_manager_start_stream"), 0);
}

TEST_F(GatewayTest, IncompatibleStreamIsRefusedBeforeTheQueueIsTouched) {
    installManager(true);
    gatewayState().streamIncompatible = true;
    queueOne();
    EXPECT_FAILS_WITH(command("start_stream"), "vexora:sdk:unsupportedDevice",
                      "Stream is incompatible. Update the firmware.");
    EXPECT_EQ(queued(), 1u);
}

TEST_F(GatewayTest, StartSetsTheBoundEmptiesTheQueueAndStreams) {
    const struct {
        std::function<Array()> payload;
        std::uint64_t bound;
    } cases[] = {
        {[] { return Array(); }, 256},
        {[] { return standin::makeStruct(1, 1, {}); }, 256},
        {[] { return payloadOf({{"max_buffer_chunks", standin::makeDouble(1.9)}}); }, 1},
        {[] { return payloadOf({{"max_buffer_chunks", standin::makeDouble(2.7)}}); }, 2},
    };
    connectFirstDevice();
    for (const auto& c : cases) {
        queueOne();
        makeDrops(9);
        Array payload = c.payload();
        Array result = run("start_stream", payload.get());
        ASSERT_TRUE(result);
        EXPECT_EQ(standin::fieldNames(result.get()), (std::vector<std::string>{"sample_frequency_hz", "started"}));
        EXPECT_TRUE(standin::logicalValue(standin::field(result.get(), "started")));
        EXPECT_GT(standin::scalar(standin::field(result.get(), "sample_frequency_hz")), 0.0);
        EXPECT_EQ(queueView().maxBufferChunks, c.bound);
        const Calls calls = sdkCalls();
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + 4),
                  (Calls{"vx_eeg_manager_is_connected", "vx_eeg_manager_get_sample_frequency",
                         "vx_eeg_manager_set_callback_chunk", "vx_eeg_manager_start_stream"}));
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "vx_eeg_manager_get_sample_frequency") - calls.begin(), 1)
            << "frequency is read before the start...";
        EXPECT_NE(std::find(calls.begin() + 4, calls.end(), "vx_eeg_manager_get_sample_frequency"), calls.end())
            << "...and again after it";
        run("stop_stream");
        sdkCalls();
    }
}

TEST_F(GatewayTest, FrequencyCodesBecomeHertz) {
    const std::int32_t expected[] = {16000, 8000, 4000, 2000, 1000, 500, 250};
    for (unsigned code = 0; code < 256; ++code) {
        EXPECT_EQ(sampleFrequencyToHz(static_cast<std::uint8_t>(code)), code < 7 ? expected[code] : -1) << code;
    }
    for (unsigned code = 0; code < 7; ++code) {
        EXPECT_EQ(findRateCode(expected[code]), std::optional<std::uint8_t>(code)) << "the table read the other way";
    }
    EXPECT_EQ(findRateCode(300), std::nullopt);
}

TEST_F(GatewayTest, StartFailureStatusLeavesTheCallbackRegistered) {
    connectFirstDevice();
    vxsim::setFault("vx_eeg_manager_start_stream", {vxsim::FaultKind::Status, 1, ""});
    EXPECT_FAILS_WITH(command("start_stream"), "vexora:sdk:connection",
                      "vx_eeg_manager_start_stream failed with status VX_ERROR_CONNECTION.");
    const Calls calls = sdkCalls();
    EXPECT_EQ(calls.back(), "vx_eeg_manager_start_stream") << "no wait after a refused start";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "vx_eeg_manager_set_callback_chunk"), 1);
}

TEST_F(GatewayTest, NamedSdkCallsOfStartReportTheirExceptions) {
    connectFirstDevice();
    for (const char* function : {"vx_eeg_manager_get_sample_frequency", "vx_eeg_manager_set_callback_chunk",
                                 "vx_eeg_manager_start_stream"}) {
        vxsim::clearFaults();
        vxsim::setFault(function, {vxsim::FaultKind::ThrowStd, 0, "oops"});
        EXPECT_FAILS_WITH(command("start_stream"), "vexora:sdk:nativeException",
                          std::string(function) + " threw native exception: oops");
    }
}

TEST_F(GatewayTest, StreamingWaitGivesUpAtItsLimit) {
    installManager(true, false);
    EXPECT_FALSE(waitForStreamingState(true, 250));
    EXPECT_TRUE(waitForStreamingState(false, 250)) << "the wanted state is taken at once";
    const Calls calls = sdkCalls();
    // 250 ms at a 100 ms poll: about four queries (fewer on a loaded machine),
    // never the hundreds of a busy loop.
    EXPECT_GE(calls.size(), 2u) << "a first query and a last one at the deadline";
    EXPECT_LE(calls.size(), 6u);
}

TEST_F(GatewayTest, StopWithoutManagerFails) {
    EXPECT_FAILS_WITH(command("stop_stream"), "vexora:state:notConnected",
                      "No active EEG manager. Call vx_connect first.");
}

TEST_F(GatewayTest, StopWhenNotStreamingStillUnregistersAndDrains) {
    installManager(true, false);
    queueOne();
    queueOne();
    makeDrops(4);
    Array result = run("stop_stream");
    EXPECT_EQ(standin::fieldNames(result.get()), (std::vector<std::string>{"drained_chunks", "stopped"}));
    EXPECT_FALSE(standin::logicalValue(standin::field(result.get(), "stopped")));
    EXPECT_EQ(standin::scalar(standin::field(result.get(), "drained_chunks")), 2.0);
    EXPECT_EQ(sdkCalls(), (Calls{"vx_eeg_manager_is_streaming", "vx_eeg_manager_set_callback_chunk"}));
    Array read = run("read_chunk");
    EXPECT_EQ(standin::scalar(standin::field(standin::field(read.get(), "meta"), "dropped_chunks")), 4.0)
        << "the stopped stream's drops are still reported";
}

TEST_F(GatewayTest, StopFailureLeavesQueueAndRateAsTheyWere) {
    installManager(true, true);
    gatewayState().sampleRateHz = 250;
    queueOne();
    vxsim::setFault("vx_eeg_manager_stop_stream", {vxsim::FaultKind::Status, 3, ""});
    EXPECT_FAILS_WITH(command("stop_stream"), "vexora:sdk:wrongValue",
                      "vx_eeg_manager_stop_stream failed with status VX_ERROR_WRONG_VALUE.");
    EXPECT_EQ(gatewayState().sampleRateHz.load(), 250);
    EXPECT_EQ(queued(), 1u);
}

TEST_F(GatewayTest, LiveStreamDeliversChunksIntoTheQueue) {
    connectFirstDevice();
    run("start_stream");
    Array payload = payloadOf({{"timeout_ms", standin::makeDouble(2000)}});
    Array read = run("read_chunk", payload.get());
    const mxArray* meta = standin::field(read.get(), "meta");
    ASSERT_TRUE(standin::logicalValue(standin::field(meta, "available")));
    EXPECT_GT(standin::scalar(standin::field(meta, "channel_count")), 0.0);
    EXPECT_EQ(standin::scalar(standin::field(meta, "sample_frequency_hz")), gatewayState().sampleRateHz.load());
    Array stopped = run("stop_stream");
    EXPECT_TRUE(standin::logicalValue(standin::field(stopped.get(), "stopped")));
    EXPECT_EQ(gatewayState().sampleRateHz.load(), 0);
    const std::uint64_t delivered = vxsim::chunksDelivered();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(vxsim::chunksDelivered(), delivered) << "no chunk after the stop";
    EXPECT_EQ(queued(), 0u);
}

}  // namespace
