// The entry point as MATLAB meets it: argument checks, dispatch, the status
// commands, and how failures of every kind reach MATLAB.
#include <ostream>
#include <string>
#include <vector>

#include "support/gateway_fixture.h"

using standin::Array;

namespace {

class EntryPointTest : public GatewayTest {};

// The inputs are a function pointer, not finished arrays, so a row in the constant table creates
// no MATLAB array before its test runs. Lambdas without captures convert to the same pointer type,
// which lets a row carry its own command name.
struct EntryCase {
    const char* what;
    int nlhs;
    std::vector<Array> (*inputs)();
    const char* identifier;
    const char* message;
};

std::vector<Array> noInputs() { return {}; }
// The extra arguments are empty matrices, so the argument count is what is wrong here. Paired with
// two outputs in the table, this input breaks both count rules at once and fixes which one is
// reported.
std::vector<Array> threeInputs() {
    std::vector<Array> v;
    v.push_back(standin::makeChar("status"));
    v.push_back(standin::makeDoubleMatrix(0, 0));
    v.push_back(standin::makeDoubleMatrix(0, 0));
    return v;
}
std::vector<Array> statusOnly() {
    std::vector<Array> v;
    v.push_back(standin::makeChar("status"));
    return v;
}
std::vector<Array> numericCommand() {
    std::vector<Array> v;
    v.push_back(standin::makeDouble(5));
    return v;
}
std::vector<Array> emptyCommand() {
    std::vector<Array> v;
    v.push_back(standin::makeChar(""));
    return v;
}
// The cell has one element on purpose: an empty cell passes as a payload, as
// PayloadOfACommandWithoutFieldsIsIgnored shows.
std::vector<Array> cellPayload() {
    std::vector<Array> v;
    v.push_back(standin::makeChar("status"));
    v.push_back(standin::makeCell(1, 1));
    return v;
}
std::vector<Array> numberPayload() {
    std::vector<Array> v;
    v.push_back(standin::makeChar("status"));
    v.push_back(standin::makeDouble(3));
    return v;
}
std::vector<Array> namedCommand(const char* name) {
    std::vector<Array> v;
    v.push_back(standin::makeChar(name));
    return v;
}
// A name with a zero character at `zeroAt` of `text`; the conversion to text
// would stop there.
std::vector<Array> zeroInName(std::string text, std::size_t zeroAt) {
    // `zeroAt` may equal the length, which appends the zero, but a larger value makes `insert`
    // throw. With "initanything" and 4 the name becomes "init", a zero, then "anything": 13
    // characters that a C string reader would take for the valid command "init".
    text.insert(zeroAt, 1, '\0');
    std::vector<Array> v;
    v.push_back(standin::makeChar(text));
    return v;
}

// The messages are compared as literal text. In the percent row both signs of "%%" must come back;
// used as a printf format, the name would lose one of them. In the blanks row the two spaces after
// the colon are the message's own and the first character of " ping ".
const EntryCase kEntryFailures[] = {
    {"no input", 1, &noInputs, "vexora:mex:invalidArgument", "Expected one or two input arguments."},
    {"three inputs beat two outputs", 2, &threeInputs, "vexora:mex:invalidArgument",
     "Expected one or two input arguments."},
    {"two outputs", 2, &statusOnly, "vexora:mex:tooManyOutputs", "This MEX gateway returns at most one output."},
    {"numeric command", 1, &numericCommand, "vexora:mex:invalidArgument", "Command must be a character vector."},
    {"empty command", 1, &emptyCommand, "vexora:mex:invalidArgument", "Command must not be empty."},
    {"cell payload, even for status", 1, &cellPayload, "vexora:mex:invalidArgument", "Payload must be a struct."},
    {"number payload", 1, &numberPayload, "vexora:mex:invalidArgument", "Payload must be a struct."},
    {"percent signs echoed literally", 1, [] { return namedCommand("st%sat%d%%us"); }, "vexora:mex:unsupportedCommand",
     "Unsupported MEX command: st%sat%d%%us."},
    {"letter case matters", 1, [] { return namedCommand("Status"); }, "vexora:mex:unsupportedCommand",
     "Unsupported MEX command: Status."},
    {"blanks are part of the name", 1, [] { return namedCommand(" ping "); }, "vexora:mex:unsupportedCommand",
     "Unsupported MEX command:  ping ."},
    {"prefix is not a match", 1, [] { return namedCommand("stat"); }, "vexora:mex:unsupportedCommand",
     "Unsupported MEX command: stat."},
    // The part before the zero must not run, be it a command or not.
    {"zero inside a name that starts like init", 1, [] { return zeroInName("initanything", 4); },
     "vexora:mex:invalidArgument", "Command must not contain a zero character."},
    {"zero inside a name that starts like close", 1, [] { return zeroInName("closeanything", 5); },
     "vexora:mex:invalidArgument", "Command must not contain a zero character."},
    {"zero at the end", 1, [] { return zeroInName("status", 6); }, "vexora:mex:invalidArgument",
     "Command must not contain a zero character."},
    {"zero alone", 1, [] { return zeroInName("", 0); }, "vexora:mex:invalidArgument",
     "Command must not contain a zero character."},
};

// googletest finds this overload through the namespace of the type and prints the row's
// description instead of its raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.what; }

class EntryFailureTest : public EntryPointTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryFailureTest, IsReportedWithItsIdentifierAndMessage) {
    const EntryCase& c = GetParam();
    // `inputs` owns the arrays while `raw` holds bare pointers to them, so it has to stay alive
    // until the call has returned.
    std::vector<Array> inputs = c.inputs();
    std::vector<const mxArray*> raw;
    for (const Array& a : inputs) {
        raw.push_back(a.get());
    }
    EXPECT_FAILS_WITH(call(c.nlhs, raw), c.identifier, c.message);
    EXPECT_TRUE(sdkCalls().empty()) << "a rejected call must not reach the SDK";
}

INSTANTIATE_TEST_SUITE_P(Table, EntryFailureTest, ::testing::ValuesIn(kEntryFailures), NameFromWhat());

// clang-format off
TEST_F(EntryPointTest, EveryCommandOfTheTableIsDispatched) {
    const char* const commands[] = {"status", "ping", "init", "close", "scan", "connect", "disconnect",
                                    "is_connected", "is_streaming", "get_device_info", "get_device_features",
                                    "get_battery_info", "set_channel_enabled", "set_channel_gain",
                                    "set_channel_bias", "set_sample_rate", "load_config", "start_stream",
                                    "read_chunk", "stop_stream", "annotate", "get_annotations",
                                    "clear_annotations", "clock", "clock_fit", "set_link_latency", "truncate_file",
                                    "buffer_high_water", "lsl_open", "lsl_close", "lsl_status", "lsl_subscribe", "lsl_markers",
                                    "lsl_unsubscribe"};
    for (const char* name : commands) {
        SCOPED_TRACE(name);
        standin::CallResult result = command(name);
        EXPECT_NE(result.identifier, "vexora:mex:unsupportedCommand");
        EXPECT_NE(result.identifier, "vexora:mex:runtimeError") << result.message;
    }
}
// clang-format on

TEST_F(EntryPointTest, UndecodableCommandIsReported) {
    // One failure is enough because decoding the command name is the first string conversion of
    // the call.
    standin::failNextStringConversions(1);
    EXPECT_FAILS_WITH(command("status"), "vexora:mex:invalidArgument", "Could not decode command string.");
}

void expectFreshStatus(const mxArray* status) {
    // Comparing the whole list catches an added field as well as a missing one. The extra
    // parentheses keep the preprocessor from splitting the braced list at its commas into several
    // macro arguments.
    EXPECT_EQ(standin::fieldNames(status),
              (std::vector<std::string>{"backend", "backend_variant", "connected", "core_initialized",
                                        "manager_present", "mode", "streaming"}));
    EXPECT_EQ(standin::text(standin::field(status, "backend")), "vexora-matlab-api");
    EXPECT_EQ(standin::text(standin::field(status, "backend_variant")), "mex");
    EXPECT_EQ(standin::text(standin::field(status, "mode")), "persistent");
    for (const char* flag : {"connected", "core_initialized", "manager_present", "streaming"}) {
        // The class is checked before the value is read as a logical. A failed ASSERT leaves only
        // this helper, so the calling test carries on.
        ASSERT_EQ(standin::classOf(standin::field(status, flag)), standin::ClassId::Logical) << flag;
        EXPECT_FALSE(standin::logicalValue(standin::field(status, flag))) << flag;
    }
}

TEST_F(EntryPointTest, StatusBeforeAnythingReportsTheStartingState) {
    Array status = run("status");
    ASSERT_TRUE(status);
    EXPECT_EQ(standin::rows(status.get()), 1u);
    EXPECT_EQ(standin::cols(status.get()), 1u);
    expectFreshStatus(status.get());
    EXPECT_TRUE(sdkCalls().empty()) << "without a manager the queries must not ask the SDK";
}

TEST_F(EntryPointTest, PingAnswersExactlyAsStatus) {
    // With both states true the answers differ from the starting state, so a ping that merely
    // returned defaults would not match.
    installManager(true, true);
    Array status = run("status");
    Array ping = run("ping");
    EXPECT_EQ(standin::describe(status.get()), standin::describe(ping.get()));
    // Equality alone would also hold if both commands were wrong in the same way, so the flags are
    // checked on their own.
    EXPECT_TRUE(flag(ping, "connected"));
    EXPECT_TRUE(flag(ping, "streaming"));
    EXPECT_TRUE(flag(ping, "manager_present"));
}

TEST_F(EntryPointTest, PayloadOfACommandWithoutFieldsIsIgnored) {
    Array payload = payloadOf({{"anything", standin::makeDouble(1)}});
    // The array returned by `run` is a temporary that lives until the end of the full expression,
    // so the pointer stays valid while the helper reads it.
    expectFreshStatus(run("status", payload.get()).get());
    Array emptyCell = standin::makeCell(0, 0);
    expectFreshStatus(run("status", emptyCell.get()).get());
}

struct QueryCase {
    const char* what;
    DeviceState device;
    bool connected, streaming;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.what; }

class EntryPointQueryTest : public EntryPointTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(EntryPointQueryTest, AnswersFromTheDevice) {
    const QueryCase& c = GetParam();
    installDevice(c.device);
    EXPECT_EQ(flag(run("is_connected"), "connected"), c.connected);
    EXPECT_EQ(flag(run("is_streaming"), "streaming"), c.streaming);
    // The exact list allows one SDK query per command, in the order the commands ran. If
    // `is_streaming` also asked whether the device is connected, this would fail even with correct
    // answers.
    EXPECT_EQ(sdkCalls(), (std::vector<std::string>{"vx_eeg_manager_is_connected", "vx_eeg_manager_is_streaming"}));
}

INSTANTIATE_TEST_SUITE_P(Devices, EntryPointQueryTest,
                         ::testing::Values(QueryCase{"disconnected", DeviceState::Disconnected, false, false},
                                           QueryCase{"connected", DeviceState::Connected, true, false},
                                           QueryCase{"streaming", DeviceState::Streaming, true, true}),
                         NameFromWhat());

TEST_F(EntryPointTest, ThrowingQueriesReadAsFalseAndStatusStillSucceeds) {
    // The device would truthfully answer true to both queries, so a false below can only come from
    // the swallowed exception.
    installManager(true, true);
    vxsim::setFault("vx_eeg_manager_is_connected", {vxsim::FaultKind::ThrowStd, 0, "radio gone"});
    // One query throws a standard exception and the other a foreign value, so both kinds of
    // handler are exercised by a single status call.
    vxsim::setFault("vx_eeg_manager_is_streaming", {vxsim::FaultKind::ThrowOther, 0, ""});
    Array status = run("status");
    EXPECT_FALSE(flag(status, "connected"));
    EXPECT_FALSE(flag(status, "streaming"));
    EXPECT_TRUE(flag(status, "manager_present"));
    // The fault stays set after the status call, so the separate command meets the same exception.
    EXPECT_FALSE(flag(run("is_connected"), "connected"));
}

TEST_F(EntryPointTest, CallWithoutOutputLeavesNothingBehind) {
    standin::Array name = standin::makeChar("status");
    // Zero requested outputs is what MATLAB passes for a bare statement. A value stored in the
    // first output slot even then would be shown and assigned to ans.
    standin::CallResult result = call(0, {name.get()});
    ASSERT_FALSE(result.failed) << result.message;
    for (const Array& output : result.outputs) {
        EXPECT_FALSE(output) << "no value may be left for ans";
    }
    // MATLAB frees leftover temporary arrays when a MEX call ends, which would hide a forgotten
    // result. A count of zero means nothing was left for that cleanup.
    EXPECT_EQ(result.arraysFreedAtEnd, 0u) << "the discarded result must be destroyed by the gateway";
}

TEST_F(EntryPointTest, SuccessfulCallsLeaveNoTemporaryArrays) {
    standin::CallResult result = command("status");
    ASSERT_FALSE(result.failed);
    EXPECT_EQ(result.arraysFreedAtEnd, 0u);
}

TEST_F(EntryPointTest, StandardExceptionReachesMatlabWithItsOwnText) {
    // vx_core_get_version is called unguarded by init: its exception is foreign.
    vxsim::setFault("vx_core_get_version", {vxsim::FaultKind::ThrowStd, 0, "version 100% unknown"});
    // The text doubles as a format check: passed to printf as a format, "% u" in "100% unknown"
    // would be read as a conversion and the message garbled.
    EXPECT_FAILS_WITH(command("init"), "vexora:mex:runtimeError", "version 100% unknown");
}

TEST_F(EntryPointTest, ForeignExceptionReachesMatlabAsUnknown) {
    // A thrown value that is not a standard exception carries no text to pass on, hence the fixed
    // message.
    vxsim::setFault("vx_core_get_version", {vxsim::FaultKind::ThrowOther, 0, ""});
    EXPECT_FAILS_WITH(command("init"), "vexora:mex:runtimeError", "Unknown native exception.");
}

TEST_F(EntryPointTest, GuardFailureInsideAnSdkCallKeepsItsIdentifier) {
    // The connected-manager check runs inside the guarded device-information call.
    installManager(false);
    // The SDK guard turns exceptions from the SDK into vexora:sdk:nativeException. The gateway's
    // own error is raised inside that same guard and has to pass through unchanged, or MATLAB code
    // could not tell a missing device from an SDK fault.
    EXPECT_FAILS_WITH(command("get_device_info"), kNotConnected, kNoDevice);
}

}  // namespace
