// start_stream and stop_stream: their checks in order, the SDK calls they
// make, and the queue and rate they leave behind.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/gateway_state.h"
#include "core/sample_rate_codes.h"
#include "stream/chunk_queue.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "support/gateway_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using standin::Array;

class StreamControlTest : public GatewayTest {};

TEST_F(StreamControlTest, StartNeedsAConnectedDeviceBeforeItReadsThePayload) {
    Array bad = payloadOf({{"max_buffer_chunks", standin::makeDouble(0)}});
    EXPECT_FAILS_WITH(command("start_stream", bad.get()), kNotConnected, kNoManager);
    installManager(false);
    EXPECT_FAILS_WITH(command("start_stream", bad.get()), kNotConnected, kNoDevice);
}

struct BadBoundCase {
    const char* what;
    std::function<Array()> value;
    const char* message;
};

void PrintTo(const BadBoundCase& c, std::ostream* out) { *out << c.what; }

class StreamControlBoundTest : public StreamControlTest, public ::testing::WithParamInterface<BadBoundCase> {};

TEST_P(StreamControlBoundTest, IsRefusedBeforeTheQueueOrTheStreamIsTouched) {
    const BadBoundCase& c = GetParam();
    installManager(true);
    queueChunks(1);
    Array payload = payloadOf({{"max_buffer_chunks", c.value()}});
    EXPECT_FAILS_WITH(command("start_stream", payload.get()), "vexora:mex:invalidArgument", c.message);
    EXPECT_EQ(queued(), 1u) << "a refused start leaves the queue alone";
    EXPECT_EQ(countOf(sdkCalls(), "vx_eeg_manager_start_stream"), 0u);
}

// The bound must be a positive 32-bit number.
INSTANTIATE_TEST_SUITE_P(
    Bounds, StreamControlBoundTest,
    ::testing::Values(
        BadBoundCase{"zero", [] { return standin::makeDouble(0); }, "\"max_buffer_chunks\" must be positive."},
        BadBoundCase{"negative", [] { return standin::makeDouble(-5); }, "\"max_buffer_chunks\" must be positive."},
        BadBoundCase{"a half", [] { return standin::makeDouble(0.5); }, "\"max_buffer_chunks\" must be positive."},
        BadBoundCase{"3e9 beyond int32", [] { return standin::makeDouble(3e9); },
                     "\"max_buffer_chunks\" must be positive."},
        BadBoundCase{"1e12", [] { return standin::makeDouble(1e12); }, "\"max_buffer_chunks\" must be positive."},
        BadBoundCase{"logical", [] { return standin::makeLogical(true); }, "\"max_buffer_chunks\" must be numeric."},
        BadBoundCase{"infinite", [] { return standin::makeDouble(HUGE_VAL); },
                     "\"max_buffer_chunks\" must be finite."}),
    NameFromWhat());

TEST_F(StreamControlTest, IncompatibleStreamIsRefusedBeforeTheQueueIsTouched) {
    installManager(true);
    gatewayState().streamIncompatible = true;
    queueChunks(1);
    EXPECT_FAILS_WITH(command("start_stream"), "vexora:sdk:unsupportedDevice",
                      "Stream is incompatible. Update the firmware.");
    EXPECT_EQ(queued(), 1u);
}

struct StartCase {
    const char* what;
    std::function<Array()> payload;
    std::uint64_t bound;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.what; }

class StreamControlStartTest : public StreamControlTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StreamControlStartTest, StartSetsTheBoundEmptiesTheQueueAndStreams) {
    const StartCase& c = GetParam();
    connectFirstDevice();
    queueChunks(1);
    makeDrops(9);
    Array payload = c.payload();
    Array result = run("start_stream", payload.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(standin::fieldNames(result.get()), (std::vector<std::string>{"sample_frequency_hz", "started"}));
    EXPECT_TRUE(flag(result, "started"));
    EXPECT_GT(number(result, "sample_frequency_hz"), 0.0);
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
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Payloads, StreamControlStartTest,
    ::testing::Values(StartCase{"no payload", [] { return Array(); }, 256},
                      StartCase{"no fields", [] { return standin::makeStruct(1, 1, {}); }, 256},
                      StartCase{"1.9 is 1", [] { return payloadOf({{"max_buffer_chunks", standin::makeDouble(1.9)}}); },
                                1},
                      StartCase{"2.7 is 2", [] { return payloadOf({{"max_buffer_chunks", standin::makeDouble(2.7)}}); },
                                2}),
    NameFromWhat());
// clang-format on

// The table's ends and the codes beyond it, then the table read the other way.
TEST_F(StreamControlTest, FrequencyCodesBecomeHertz) {
    const struct {
        unsigned code;
        std::int32_t hz;
    } edges[] = {{0, 16000}, {6, 250}, {7, -1}, {255, -1}};
    for (const auto& edge : edges) {
        EXPECT_EQ(sampleFrequencyToHz(static_cast<std::uint8_t>(edge.code)), edge.hz) << edge.code;
    }
    for (unsigned code = 0; code < 7; ++code) {
        EXPECT_EQ(findRateCode(sampleFrequencyToHz(static_cast<std::uint8_t>(code))), std::optional<std::uint8_t>(code))
            << "the table read the other way, code " << code;
    }
    EXPECT_EQ(findRateCode(300), std::nullopt);
}

TEST_F(StreamControlTest, StartFailureStatusLeavesTheCallbackRegistered) {
    connectFirstDevice();
    vxsim::setFault("vx_eeg_manager_start_stream", {vxsim::FaultKind::Status, 1, ""});
    EXPECT_FAILS_WITH(command("start_stream"), "vexora:sdk:connection",
                      "vx_eeg_manager_start_stream failed with status VX_ERROR_CONNECTION.");
    const Calls calls = sdkCalls();
    EXPECT_EQ(calls.back(), "vx_eeg_manager_start_stream") << "no wait after a refused start";
    EXPECT_EQ(countOf(calls, "vx_eeg_manager_set_callback_chunk"), 1u);
}

struct StartStepCase {
    const char* what;  // the SDK function that throws
};

void PrintTo(const StartStepCase& c, std::ostream* out) { *out << c.what; }

class StreamControlStartFailureTest : public StreamControlTest, public ::testing::WithParamInterface<StartStepCase> {};

TEST_P(StreamControlStartFailureTest, NamedSdkCallOfStartReportsItsException) {
    const char* function = GetParam().what;
    connectFirstDevice();
    ASSERT_TRUE(vxsim::setFault(function, {vxsim::FaultKind::ThrowStd, 0, "oops"}));
    EXPECT_FAILS_WITH(command("start_stream"), "vexora:sdk:nativeException",
                      std::string(function) + " threw native exception: oops");
}

INSTANTIATE_TEST_SUITE_P(Steps, StreamControlStartFailureTest,
                         ::testing::Values(StartStepCase{"vx_eeg_manager_get_sample_frequency"},
                                           StartStepCase{"vx_eeg_manager_set_callback_chunk"},
                                           StartStepCase{"vx_eeg_manager_start_stream"}),
                         NameFromWhat());

TEST_F(StreamControlTest, StreamingWaitGivesUpAtItsLimit) {
    installManager(true, false);
    EXPECT_FALSE(waitForStreamingState(true, 250));
    EXPECT_TRUE(waitForStreamingState(false, 250)) << "the wanted state is taken at once";
    const Calls calls = sdkCalls();
    // 250 ms at a 100 ms poll: about four queries (fewer on a loaded machine),
    // never the hundreds of a busy loop.
    EXPECT_GE(calls.size(), 2u) << "a first query and a last one at the deadline";
    EXPECT_LE(calls.size(), 6u);
}

TEST_F(StreamControlTest, StopWithoutManagerFails) {
    EXPECT_FAILS_WITH(command("stop_stream"), kNotConnected, kNoManager);
}

TEST_F(StreamControlTest, StopWhenNotStreamingStillUnregistersAndDrains) {
    installManager(true, false);
    queueChunks(2);
    makeDrops(4);
    Array result = run("stop_stream");
    EXPECT_EQ(standin::fieldNames(result.get()), (std::vector<std::string>{"drained_chunks", "stopped"}));
    EXPECT_FALSE(flag(result, "stopped"));
    EXPECT_EQ(number(result, "drained_chunks"), 2.0);
    EXPECT_EQ(sdkCalls(), (Calls{"vx_eeg_manager_is_streaming", "vx_eeg_manager_set_callback_chunk"}));
    EXPECT_EQ(metaNumber(run("read_chunk"), "dropped_chunks"), 4.0) << "the stopped stream's drops are still reported";
}

TEST_F(StreamControlTest, StopFailureLeavesQueueAndRateAsTheyWere) {
    installManager(true, true);
    streamState().sampleRateHz = 250;
    queueChunks(1);
    vxsim::setFault("vx_eeg_manager_stop_stream", {vxsim::FaultKind::Status, 3, ""});
    EXPECT_FAILS_WITH(command("stop_stream"), "vexora:sdk:wrongValue",
                      "vx_eeg_manager_stop_stream failed with status VX_ERROR_WRONG_VALUE.");
    EXPECT_EQ(streamState().sampleRateHz.load(), 250);
    EXPECT_EQ(queued(), 1u);
}

// The simulated SDK's own view, once its threads have settled (2 s at most).
double settledSim(const char* name, double expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    double seen = simNumber(name);
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen = simNumber(name);
    }
    return seen;
}

TEST_F(StreamControlTest, StopWhoseQueryFailsStillStopsTheDeviceAndTheNextStartReportsItsRate) {
    // TERN streams at 250 or 500 Hz. A stop that left the stream running
    // would let the rate change through mid-stream, and the next start would
    // stamp 500 Hz on samples that still come at 250.
    connectFirstDevice();
    run("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(250)}}).get());
    run("start_stream");
    ASSERT_EQ(settledSim("stream_rate_hz", 250), 250.0);
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_is_streaming", {vxsim::FaultKind::ThrowStd, 0, "no answer"}));
    Array stopped = run("stop_stream");
    EXPECT_TRUE(flag(stopped, "stopped")) << "a stop the device accepted although it could not say";
    EXPECT_EQ(countOf(sdkCalls(), "vx_eeg_manager_stop_stream"), 1u) << "the device is asked to stop";
    EXPECT_EQ(settledSim("stream_running", 0), 0.0) << "the device's stream has ended";
    run("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(500)}}).get());
    vxsim::clearFaults();

    Array started = run("start_stream");
    ASSERT_EQ(settledSim("stream_rate_hz", 500), 500.0) << "the device streams at the new rate";
    EXPECT_EQ(number(started, "sample_frequency_hz"), 500.0);
    Array read = run("read_chunk", payloadOf({{"timeout_ms", standin::makeDouble(2000)}}).get());
    ASSERT_TRUE(metaFlag(read, "available"));
    EXPECT_EQ(metaNumber(read, "sample_frequency_hz"), simNumber("stream_rate_hz"))
        << "a read reports the rate the device streams at";
}

TEST_F(StreamControlTest, RateChangeIsRefusedWhileAStartedStreamRunsThoughItsQueryFails) {
    // A rate accepted mid-stream would stamp 500 Hz on samples that still
    // come at 250, whatever the device's query answers.
    connectFirstDevice();
    run("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(250)}}).get());
    run("start_stream");
    ASSERT_EQ(settledSim("stream_rate_hz", 250), 250.0);
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_is_streaming", {vxsim::FaultKind::ThrowStd, 0, "no answer"}));
    EXPECT_FAILS_WITH(command("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(500)}}).get()),
                      "vexora:state:streaming", "Cannot change sample rate while streaming.");
    vxsim::clearFaults();
    Array read = run("read_chunk", payloadOf({{"timeout_ms", standin::makeDouble(2000)}}).get());
    ASSERT_TRUE(metaFlag(read, "available"));
    EXPECT_EQ(metaNumber(read, "sample_frequency_hz"), simNumber("stream_rate_hz"))
        << "a read reports the rate the device streams at";
    run("stop_stream");
    run("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(500)}}).get());
}

TEST_F(StreamControlTest, StopRefusedByADeviceThatIsNotStreamingIsNoError) {
    // A start the device refused leaves the callback registered: the stop is
    // sent, and the device, which says it does not stream, refuses it.
    connectFirstDevice();
    vxsim::setFault("vx_eeg_manager_start_stream", {vxsim::FaultKind::Status, 1, ""});
    EXPECT_TRUE(command("start_stream").failed);
    vxsim::setFault("vx_eeg_manager_stop_stream", {vxsim::FaultKind::Status, 3, ""});
    sdkCalls();
    Array result = run("stop_stream");
    EXPECT_FALSE(flag(result, "stopped"));
    EXPECT_EQ(sdkCalls(), (Calls{"vx_eeg_manager_is_streaming", "vx_eeg_manager_stop_stream",
                                 "vx_eeg_manager_set_callback_chunk"}));
    EXPECT_EQ(simNumber("chunk_callback_registered"), 0.0);
    EXPECT_FALSE(queueView().intakeOpen);
}

TEST_F(StreamControlTest, SecondStartCountsTheChunksItDiscardsAsDropped) {
    // Packets 16 s apart: only the pushed chunks are queued.
    setSim("samples_per_packet", 4096.0);
    connectFirstDevice();
    run("start_stream");
    for (int chunk = 0; chunk < 5; ++chunk) {
        ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {1.0})}, 1));
    }
    ASSERT_EQ(queued(), 5u);
    makeDrops(2);  // drops of this stream that no read has reported yet

    run("start_stream");
    EXPECT_EQ(queued(), 0u) << "a second start empties the queue";
    Array read = run("read_chunk");
    EXPECT_FALSE(metaFlag(read, "available"));
    EXPECT_EQ(metaNumber(read, "dropped_chunks"), 7.0) << "the five discarded chunks and the two earlier drops";
    EXPECT_EQ(metaNumber(run("read_chunk"), "dropped_chunks"), 0.0) << "reported once";

    run("stop_stream");
    makeDrops(3);
    run("start_stream");
    EXPECT_EQ(metaNumber(run("read_chunk"), "dropped_chunks"), 0.0)
        << "a start after a stop begins a new count, as before";
}

TEST_F(StreamControlTest, LiveStreamDeliversChunksIntoTheQueue) {
    connectFirstDevice();
    run("start_stream");
    Array payload = payloadOf({{"timeout_ms", standin::makeDouble(2000)}});
    Array read = run("read_chunk", payload.get());
    ASSERT_TRUE(metaFlag(read, "available"));
    EXPECT_GT(metaNumber(read, "channel_count"), 0.0);
    EXPECT_EQ(metaNumber(read, "sample_frequency_hz"), streamState().sampleRateHz.load());
    EXPECT_TRUE(flag(run("stop_stream"), "stopped"));
    EXPECT_EQ(streamState().sampleRateHz.load(), 0);
    const std::uint64_t delivered = vxsim::chunksDelivered();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(vxsim::chunksDelivered(), delivered) << "no chunk after the stop";
    EXPECT_EQ(queued(), 0u);
}

}  // namespace
