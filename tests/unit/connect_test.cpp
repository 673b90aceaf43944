// connect: the outcome table with the gateway state afterwards, replacing a
// running connection, the bounded wait, and completion callbacks that come
// late, twice or for an earlier connect.
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/gateway_state.h"
#include "device/connect.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using standin::field;
using standin::logicalValue;
using standin::makeChar;
using standin::makeDouble;
using standin::scalar;
using standin::text;
using Clock = std::chrono::steady_clock;

// The name comes from the simulator's own roster, so connect can find the device; at(0) throws on
// an empty roster rather than reading past its end.
std::string firstDeviceName() { return vxsim::roster().at(0).name; }

// Counts on the steady clock, so a change of the wall clock can't bend a measured time.
// duration_cast cuts fractions off: 349.9 ms reads as 349, so a lower bound such as 350 passes
// only when the full time has gone by.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class ConnectTest : public GatewayTest {
protected:
    // The base fixture is set up first and the 20 ms connect delay goes on top of it. A test that
    // needs another delay sets it again in its own body, as the late callback test does with 0.
    void SetUp() override {
        GatewayTest::SetUp();
        setSim("connect_delay_ms", 20.0);
    }
};

// ---- failures: what is raised, and whether the previous connection survives ----

enum class Payload { Valid, Missing, Empty, Numeric, UnknownDevice };
// Kept means the failure came before connect touched the old manager: a bad name or a failing
// vx_core_init. Released means the old manager was already given up when the failure came, and it
// isn't brought back.
enum class Previous { Kept, Released };

// One row of the failure table: the payload and fault that provoke the failure, then the error
// expected and the fate of the old connection.
struct FailureCase {
    const char* what;
    Payload payload;
    const char* faultyFunction;  // null: no fault
    // Used only when faultyFunction is set, which is why rows without a fault leave it as {}.
    vxsim::Fault fault;
    const char* identifier;
    const char* message;
    Previous previous;
};

// GoogleTest finds this overload by argument type and prints the row's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

// clang-format off
const FailureCase kFailureCases[] = {
    {"name_missing", Payload::Missing, nullptr, {}, "vexora:mex:invalidArgument",
     "\"device_name\" must be a non-empty string.", Previous::Kept},
    {"name_empty", Payload::Empty, nullptr, {}, "vexora:mex:invalidArgument",
     "\"device_name\" must be a non-empty string.", Previous::Kept},
    {"name_numeric", Payload::Numeric, nullptr, {}, "vexora:mex:invalidArgument",
     "\"device_name\" must be a non-empty string.", Previous::Kept},
    {"core_init_fails", Payload::Valid, "vx_core_init", {vxsim::FaultKind::Status, 1, ""}, "vexora:sdk:configType",
     "vx_core_init failed with status VX_INIT_ERROR_CONFIG_TYPE.", Previous::Kept},
    {"manager_null", Payload::Valid, "vx_eeg_manager_new", {vxsim::FaultKind::Null, 0, ""},
     "vexora:mex:runtimeError", "vx_eeg_manager_new returned null.", Previous::Released},
    {"connect_throws", Payload::Valid, "vx_eeg_manager_connect", {vxsim::FaultKind::ThrowStd, 0, "adapter busy"},
     "vexora:sdk:nativeException", "vx_eeg_manager_connect threw native exception: adapter busy",
     Previous::Released},
    {"connect_throws_without_text", Payload::Valid, "vx_eeg_manager_connect", {vxsim::FaultKind::ThrowStd, 0, ""},
     "vexora:sdk:nativeException", "vx_eeg_manager_connect threw native exception: ", Previous::Released},
    {"connect_throws_other", Payload::Valid, "vx_eeg_manager_connect", {vxsim::FaultKind::ThrowOther, 0, ""},
     "vexora:sdk:nativeException", "vx_eeg_manager_connect threw native exception: unknown native exception",
     Previous::Released},
    {"status_1", Payload::Valid, "vx_eeg_manager_connect", {vxsim::FaultKind::Status, 1, ""},
     "vexora:sdk:connection", "vx_eeg_manager_connect failed with status VX_ERROR_CONNECTION.",
     Previous::Released},
    {"status_200", Payload::Valid, "vx_eeg_manager_connect", {vxsim::FaultKind::Status, 200, ""},
     "vexora:sdk:error", "vx_eeg_manager_connect failed with status VX_ERROR_UNKNOWN.", Previous::Released},
    {"device_not_in_range", Payload::UnknownDevice, nullptr, {}, "vexora:sdk:noDevicesFound",
     "vx_eeg_manager_connect failed with status VX_ERROR_NO_DEVICES_FOUND.", Previous::Released},
};
// clang-format on

Array payloadFor(Payload payload) {
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator added without a case.
    switch (payload) {
        case Payload::Valid:
            return connectPayload(firstDeviceName());
        case Payload::Missing:
            // A payload without the field and one whose field is an empty text are separate cases,
            // yet both must end in the same error message.
            return payloadOf({});
        case Payload::Empty:
            return payloadOf({{"device_name", makeChar("")}});
        case Payload::Numeric:
            return payloadOf({{"device_name", makeDouble(7)}});
        case Payload::UnknownDevice:
            // The name is well formed, so it passes the argument check and the failure comes from
            // vx_eeg_manager_connect itself, by which time the old manager is gone.
            return connectPayload("NOBODY-0000");
    }
    // Reached only for a value outside the enumerators; it gives the function a return on that
    // path too.
    return Array();
}

class ConnectFailureTest : public ConnectTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectFailureTest, FailsAndLeavesTheStateAsTheTableSays) {
    const FailureCase& c = GetParam();
    VxEegManager* previous = installManager(true);
    GatewayState& state = gatewayState();
    streamState().sampleRateHz.store(500);
    state.streamIncompatible = true;
    if (c.faultyFunction != nullptr) {
        ASSERT_TRUE(vxsim::setFault(c.faultyFunction, c.fault));
    }
    Array payload = payloadFor(c.payload);
    EXPECT_FAILS_WITH(command("connect", payload.get()), c.identifier, c.message);

    const std::vector<std::string> calls = sdkCalls();
    if (c.previous == Previous::Kept) {
        EXPECT_EQ(state.manager, previous);
        EXPECT_TRUE(vx_eeg_manager_is_connected(previous));
        EXPECT_EQ(streamState().sampleRateHz.load(), 500);
        EXPECT_TRUE(state.streamIncompatible);
        EXPECT_EQ(countOf(calls, "vx_eeg_manager_new"), 0u);
    } else {
        EXPECT_EQ(state.manager, nullptr);
        EXPECT_EQ(streamState().sampleRateHz.load(), 0);
        EXPECT_FALSE(state.streamIncompatible);
        // The previous manager and the new one, if any, are both freed.
        EXPECT_GE(countOf(calls, "vx_eeg_manager_free"), 1u);
        EXPECT_EQ(vxsim::latestManager(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ConnectFailureTest, ::testing::ValuesIn(kFailureCases), NameFromWhat());

// ---- results: the command answers, connected or not ----

struct ResultCase {
    const char* what;
    const char* faultyFunction;  // null: no fault
    vxsim::Fault fault;
    double callbackResult;  // the flag the completion callback passes
    bool connected;
    // The status that vx_eeg_manager_connect returned, not the outcome. When the callback reports
    // a failure it stays 0 while statusName is "connect_failed".
    double status;
    const char* statusName;
    const char* message;
    // Expected in the answer even when the connection failed; the gateway state keeps the flag
    // only for a device that is connected.
    bool incompatible;
    // False means that the field is still there but holds an empty double. A missing record
    // doesn't turn a successful connect into an error.
    bool withInfo;
    bool withFeatures;
};

void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.what; }

// Status 2 lets the command go on and answer, unlike statuses 1 and 200 in the failure table,
// which raise errors. It must stay above the table that copies it, since objects in one file are
// initialised in order of definition.
const vxsim::Fault kStatus2{vxsim::FaultKind::Status, 2, ""};
const vxsim::Fault kNull{vxsim::FaultKind::Null, 0, ""};

// clang-format off
const ResultCase kResultCases[] = {
    {"success", nullptr, {}, 1, true, 0, "success", "Connected successfully.", false, true, true},
    {"incompatible_stream", "vx_eeg_manager_connect", kStatus2, 1, true, 2, "incompatible_stream",
     "Device stream is incompatible. Update the firmware.", true, true, true},
    {"callback_reports_failure", nullptr, {}, 0, false, 0, "connect_failed",
     "The device reported that the connection failed.", false, false, false},
    {"incompatible_and_failed", "vx_eeg_manager_connect", kStatus2, 0, false, 2, "connect_failed",
     "The device reported that the connection failed.", true, false, false},
    {"device_info_null", "vx_eeg_manager_get_device_info", kNull, 1, true, 0, "success", "Connected successfully.",
     false, false, false},
    {"features_null", "vx_core_device_features_get", kNull, 1, true, 0, "success", "Connected successfully.", false,
     true, false},
};
// clang-format on

class ConnectResultTest : public ConnectTest, public ::testing::WithParamInterface<ResultCase> {};

// Covers the runs in which connect returns a struct instead of raising an error. A failed
// connection belongs here too when the device itself reported it.
TEST_P(ConnectResultTest, AnswersWithTheOutcome) {
    const ResultCase& c = GetParam();
    // Has to be set before the command runs, because the completion callback delivers this flag
    // during connect.
    setSim("connect_result", c.callbackResult);
    if (c.faultyFunction != nullptr) {
        ASSERT_TRUE(vxsim::setFault(c.faultyFunction, c.fault));
    }
    const std::string name = firstDeviceName();
    Array payload = connectPayload(name);
    const Clock::time_point start = Clock::now();
    Array result = run("connect", payload.get());
    ASSERT_TRUE(result);
    // Neither outcome waits for the 30 s deadline.
    EXPECT_LT(millisecondsSince(start), 5000);

    // The same eight fields, in alphabetical order, are expected for every row, so a script can
    // read them without first asking whether the connect worked.
    EXPECT_EQ(standin::fieldNames(result.get()),
              (std::vector<std::string>{"connected", "device_features", "device_info", "device_name",
                                        "incompatible_stream", "message", "status", "status_name"}));
    EXPECT_EQ(logicalValue(field(result.get(), "connected")), c.connected);
    EXPECT_EQ(text(field(result.get(), "device_name")), name);
    EXPECT_EQ(logicalValue(field(result.get(), "incompatible_stream")), c.incompatible);
    EXPECT_EQ(text(field(result.get(), "message")), c.message);
    EXPECT_EQ(scalar(field(result.get(), "status")), c.status);
    EXPECT_EQ(text(field(result.get(), "status_name")), c.statusName);

    const mxArray* info = field(result.get(), "device_info");
    const mxArray* features = field(result.get(), "device_features");
    EXPECT_EQ(standin::className(info), c.withInfo ? "struct" : "double");
    EXPECT_EQ(standin::className(features), c.withFeatures ? "struct" : "double");
    if (!c.withInfo) {
        // The sum is 0 only if both sizes are, so a 0-by-1 array would fail as well.
        EXPECT_EQ(standin::rows(info) + standin::cols(info), 0u);
    }
    if (!c.withFeatures) {
        EXPECT_EQ(standin::rows(features) + standin::cols(features), 0u);
    }

    GatewayState& state = gatewayState();
    EXPECT_EQ(state.manager != nullptr, c.connected);
    // The row "incompatible_and_failed" shows why both flags are needed: the answer says
    // incompatible, but with no manager left the state must read false.
    EXPECT_EQ(state.streamIncompatible, c.connected && c.incompatible);
    EXPECT_EQ(isConnected(), c.connected);
    if (!c.withInfo) {
        // The features are looked up through the device information record, so without that record
        // the lookup must not be tried.
        EXPECT_EQ(countOf(sdkCalls(), "vx_core_device_features_get"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ConnectResultTest, ::testing::ValuesIn(kResultCases), NameFromWhat());

// The simulator is set up before connect because the command reads both records while it builds
// its answer. Model code 3 must come back as the name "LYX", nested one level down in device_info.
TEST_F(ConnectTest, ReportsTheConnectedDevicesInformation) {
    setSim("model", 3.0);
    setSim("electrode_count", 24.0);
    Array payload = connectPayload(firstDeviceName());
    Array result = run("connect", payload.get());
    ASSERT_TRUE(result);
    const mxArray* model = field(field(result.get(), "device_info"), "device_model");
    EXPECT_EQ(text(field(model, "name")), "LYX");
    EXPECT_EQ(scalar(field(field(result.get(), "device_features"), "electrode_count")), 24.0);
}

TEST_F(ConnectTest, ConnectWhileStreamingReleasesTheOldDeviceFirst) {
    installManager(true, true);
    streamState().sampleRateHz.store(250);
    for (int i = 0; i < 3; ++i) {
        chunkQueue().pushChunk(DataChunk{{1.0, 2.0}, 2, 1, 0.0, 250});
    }
    Array payload = connectPayload(firstDeviceName());
    Array result = run("connect", payload.get());
    ASSERT_TRUE(result);
    EXPECT_TRUE(logicalValue(field(result.get(), "connected")));

    const std::vector<std::string> calls = sdkCalls();
    const std::vector<std::string> expectedStart{
        "vx_core_init",  // the core is initialised through the gateway first
        "vx_eeg_manager_set_callback_chunk",
        "vx_eeg_manager_set_callback_disconnect",
        "vx_eeg_manager_is_streaming",
        "vx_eeg_manager_stop_stream",
        "vx_eeg_manager_is_connected",
        "vx_eeg_manager_disconnect",
        "vx_eeg_manager_free",
        "vx_eeg_manager_new",
        "vx_eeg_manager_set_callback_disconnect",
        "vx_eeg_manager_connect",
    };
    ASSERT_GE(calls.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expectedStart.size()), expectedStart);
    EXPECT_EQ(chunkQueue().drainChunks(false), 0u);  // the old device's unread chunks went with it
    EXPECT_EQ(queueView().droppedChunks, 0u);
    EXPECT_EQ(streamState().sampleRateHz.load(), 0);
}

// A callback that comes after connect has returned, after the manager has been
// freed, must touch nothing of the finished connect (AddressSanitizer watches).
TEST_F(ConnectTest, LateCompletionCallbackAfterTheManagerIsGoneIsHarmless) {
    // With no connect delay the device is up at once while its callback takes 400 ms. Connect can
    // therefore return on the device's own answer, before the callback has come.
    setSim("connect_delay_ms", 0.0);
    setSim("connect_callback_delay_ms", 400.0);
    Array payload = connectPayload(firstDeviceName());
    Array result = run("connect", payload.get());
    ASSERT_TRUE(result);
    EXPECT_TRUE(logicalValue(field(result.get(), "connected")));
    EXPECT_EQ(vxsim::pendingCallbacks(), 1u) << "the callback should still be on its way";

    // Disconnecting while the callback is pending makes it arrive after the manager has gone.
    run("disconnect");
    // The wait is bounded at 5 s, so a lost callback fails the test instead of hanging it.
    ASSERT_TRUE(vxsim::waitForCallbacks(5000));
    EXPECT_EQ(vxsim::pendingCallbacks(), 0u);

    // The gateway connects again as usual afterwards.
    setSim("connect_callback_delay_ms", -1.0);
    Array again = run("connect", payload.get());
    ASSERT_TRUE(again);
    EXPECT_TRUE(logicalValue(field(again.get(), "connected")));
}

// ---- the completion callback and the records it reaches ----

using ConnectCallbackTest = GatewayTest;

// Each connect gets its own token, and a callback counts only if it brings the token of the
// current one. Otherwise the late failure of an earlier connect could end a new one.
TEST_F(ConnectCallbackTest, ReachesOnlyTheRecordOfTheCurrentConnect) {
    void* const earlierToken = beginConnectWait();
    // Completes the first record, so the check below also shows that a finished result isn't
    // carried over into the next connect.
    onConnectResult(0, earlierToken);
    void* const currentToken = beginConnectWait();
    ASSERT_NE(currentToken, earlierToken);
    // A reference and not a copy, so the callbacks made further down show up in it.
    const ConnectWait& current = connectWait();
    EXPECT_FALSE(current.done) << "a new connect starts with nothing reported";

    onConnectResult(0, earlierToken);  // late, for a connect that is over
    onConnectResult(0, nullptr);
    EXPECT_FALSE(current.done);

    onConnectResult(1, currentToken);
    EXPECT_TRUE(current.done);
    EXPECT_EQ(current.connectedValue, 1);
    onConnectResult(0, currentToken);  // a second call overwrites the first
    EXPECT_EQ(current.connectedValue, 0);
}

// A connected device decides first, and the status then picks the text. If it isn't connected, a
// callback with value 0 means "connect_failed"; no callback, or one with value 1 that the device
// never confirmed, means "timeout". Status 2 doesn't change either failure.
TEST_F(ConnectCallbackTest, ReportTellsFailureFromTimeoutAndKeepsTheConnectedTexts) {
    struct Case {
        bool callbackCame;
        std::uint8_t callbackValue;
        std::uint8_t status;
        bool connected;
        std::string statusName;
        std::string message;
    };
    const Case cases[] = {
        {false, 0, 0, false, "timeout", "The device did not come up within 30 s."},
        {true, 1, 2, false, "timeout", "The device did not come up within 30 s."},
        {true, 0, 0, false, "connect_failed", "The device reported that the connection failed."},
        {true, 0, 2, false, "connect_failed", "The device reported that the connection failed."},
        {true, 0, 0, true, "success", "Connected successfully."},
        {false, 0, 2, true, "incompatible_stream", "Device stream is incompatible. Update the firmware."},
    };
    for (const Case& c : cases) {
        ConnectWait wait;
        wait.done = c.callbackCame;
        wait.connectedValue = c.callbackValue;
        const ConnectReport report = connectReport(c.status, c.connected, wait);
        // The cast makes the status print as a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(report.statusName, c.statusName) << int(c.status) << " connected " << c.connected;
        EXPECT_EQ(report.message, c.message);
    }
}

// ---- the bounded wait ----

class WaitForConnectionTest : public GatewayTest {
protected:
    // A record of the test's own, with its fields set by hand. Callbacks don't reach it; a test
    // that needs a real callback passes connectWait() instead.
    ConnectWait wait;
};

// The device is asked before any sleep, so an answer of yes on the first call ends the wait. The
// limit of 100 ms is one polling step.
TEST_F(WaitForConnectionTest, TakesAConnectedDeviceWithoutSleeping) {
    installManager(true);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(waitForConnection(wait, 30000));
    EXPECT_LT(millisecondsSince(start), 100);
    EXPECT_EQ(sdkCalls(), std::vector<std::string>{"vx_eeg_manager_is_connected"});
}

TEST_F(WaitForConnectionTest, PollsEvery100MsUntilTheDeadlineThenChecksOnceMore) {
    installManager(false);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(waitForConnection(wait, 350));
    EXPECT_GE(millisecondsSince(start), 350);
    // Checks at 0, 100, 200 and 300 ms and a last one: never a busy loop.
    const std::size_t checks = countOf(sdkCalls(), "vx_eeg_manager_is_connected");
    // The bounds are loose because a sleep may last longer than asked on a busy machine. Four
    // polls and the last check give at most 5.
    EXPECT_GE(checks, 2u);
    EXPECT_LE(checks, 5u);
}

// With a limit of 0 the deadline has already passed, but the last check still finds a device that
// is up.
TEST_F(WaitForConnectionTest, ZeroLimitMakesOnlyTheFinalCheck) {
    installManager(true);
    EXPECT_TRUE(waitForConnection(wait, 0));
    EXPECT_EQ(sdkCalls(), std::vector<std::string>{"vx_eeg_manager_is_connected"});
}

// Two queries are expected: the poll that comes before the reported failure is noticed, and the
// final check that decides the result.
TEST_F(WaitForConnectionTest, ReportedFailureEndsTheWaitAtOnce) {
    installManager(false);
    wait.done = true;
    wait.connectedValue = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(waitForConnection(wait, 30000));
    EXPECT_LT(millisecondsSince(start), 100);
    EXPECT_EQ(countOf(sdkCalls(), "vx_eeg_manager_is_connected"), 2u);
}

// A callback value of 1 is not enough by itself. The device keeps saying no, so the wait runs its
// full 250 ms and returns false.
TEST_F(WaitForConnectionTest, ReportedSuccessWaitsForTheDeviceToAgree) {
    installManager(false);
    wait.done = true;
    wait.connectedValue = 1;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(waitForConnection(wait, 250));
    EXPECT_GE(millisecondsSince(start), 250);
}

TEST_F(WaitForConnectionTest, SeesACallbackThatArrivesDuringTheWait) {
    installManager(false);
    // The token is made in the capture, which runs on this thread before the new one starts. So
    // connectWait() below is sure to be the record that the callback will reach.
    std::thread sdkThread([token = beginConnectWait()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        onConnectResult(0, token);
    });
    const Clock::time_point start = Clock::now();
    const bool connected = waitForConnection(connectWait(), 30000);
    // Joined before the thread object goes out of scope, since destroying a joinable std::thread
    // terminates the program.
    sdkThread.join();
    EXPECT_FALSE(connected);
    EXPECT_LT(millisecondsSince(start), 5000);
}

// Nothing is reported through the record here, so the device's own state must end the wait. It
// changes after 150 ms, between two polls, and a later poll has to pick it up.
TEST_F(WaitForConnectionTest, SeesADeviceThatComesUpDuringTheWait) {
    VxEegManager* manager = installManager(false);
    std::thread device([manager] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        vxsim::forceConnected(manager, true);
    });
    const Clock::time_point start = Clock::now();
    const bool connected = waitForConnection(wait, 30000);
    // After the join the other thread can no longer use the manager pointer, which it holds as a
    // plain copy.
    device.join();
    EXPECT_TRUE(connected);
    EXPECT_LT(millisecondsSince(start), 5000);
}

// The manager is connected, so only the throwing query can make the answer false. The exception
// must not leave waitForConnection either, as nothing here would catch it.
TEST_F(WaitForConnectionTest, AThrowingQueryCountsAsNotConnected) {
    installManager(true);
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_is_connected", {vxsim::FaultKind::ThrowStd, 0, "radio"}));
    EXPECT_FALSE(waitForConnection(wait, 150));
}

}  // namespace
