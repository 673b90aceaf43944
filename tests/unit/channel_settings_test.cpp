// Channel settings and load_config: the failure table in check order, and
// what each setter sends to the SDK and echoes back.
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using standin::makeChar;
using standin::makeDouble;
using standin::makeDoubleMatrix;
using standin::makeLogical;

using Device = DeviceState;

using PayloadMaker = Array (*)();

// Runs the channel setters and load_config through the gateway against a simulated SDK, mostly
// from tables. A failure row picks a device state and a payload and names the one error that must
// be reported, which fixes the order of the checks. An applied row sends a valid setting, then
// compares the echoed struct with the call the simulator recorded. Further tests inject SDK faults
// to cover an unnamed gain code and a failing load_config. The rows hold functions that make
// payloads, so each test builds its own array when it runs and releases it when it ends.
struct FailureCase {
    const char* what;
    const char* command;
    Device device;
    PayloadMaker payload;  // null: the call carries no payload
    const char* identifier;
    const char* message;
};

// GoogleTest finds this overload by argument type and prints the row's name when a test fails, in
// place of the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

const char* const kInvalid = "vexora:mex:invalidArgument";
// The text lists multipliers only, but codes are accepted as well: kAppliedCases sends 0, 3 and 5,
// which are not in this list.
const char* const kGainModeMessage =
    "\"gain_mode\" must be a gain multiplier (1, 2, 4, 6, 8, 12) or GainMode enum value.";

// A payload that exists but has no fields, unlike a null maker, which means no payload at all. On
// a connected device it fails on channel_id, as the bias_nothing row shows, so a state row using
// it passes only if the state is checked before any field.
Array emptyPayload() { return payloadOf({}); }

// Bad payloads under a state failure: the state must be reported, not the payload.
const FailureCase kFailureCases[] = {
    {"enabled_no_manager", "set_channel_enabled", Device::None, &emptyPayload, kNotConnected, kNoManager},
    {"gain_no_manager", "set_channel_gain", Device::None, &emptyPayload, kNotConnected, kNoManager},
    {"bias_no_manager", "set_channel_bias", Device::None, &emptyPayload, kNotConnected, kNoManager},
    {"load_no_manager", "load_config", Device::None, nullptr, kNotConnected, kNoManager},
    {"enabled_disconnected", "set_channel_enabled", Device::Disconnected, &emptyPayload, kNotConnected, kNoDevice},
    {"gain_disconnected", "set_channel_gain", Device::Disconnected, &emptyPayload, kNotConnected, kNoDevice},
    {"bias_disconnected", "set_channel_bias", Device::Disconnected, &emptyPayload, kNotConnected, kNoDevice},
    {"load_disconnected", "load_config", Device::Disconnected, nullptr, kNotConnected, kNoDevice},
    {"enabled_streaming", "set_channel_enabled", Device::Streaming, &emptyPayload, "vexora:state:streaming",
     "Cannot change channel state while streaming."},
    {"gain_streaming", "set_channel_gain", Device::Streaming, &emptyPayload, "vexora:state:streaming",
     "Cannot change channel gain while streaming."},
    {"bias_streaming", "set_channel_bias", Device::Streaming, &emptyPayload, "vexora:state:streaming",
     "Cannot change channel bias while streaming."},
    // clang-format off

    // set_channel_enabled: channel_id first, then enabled.
    {"enabled_no_payload", "set_channel_enabled", Device::Connected, nullptr, kInvalid,
     "\"channel_id\" must be a scalar value."},
    {"enabled_channel_logical", "set_channel_enabled", Device::Connected,
     [] { return payloadOf({{"channel_id", makeLogical(true)}, {"enabled", makeLogical(true)}}); }, kInvalid,
     "\"channel_id\" must be numeric."},
    {"enabled_channel_nan", "set_channel_enabled", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(std::nan(""))}, {"enabled", makeLogical(true)}}); },
     kInvalid, "\"channel_id\" must be finite."},
    {"enabled_channel_65536", "set_channel_enabled", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(65536)}}); }, kInvalid, "Invalid channel number."},
    {"enabled_channel_negative", "set_channel_enabled", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(-1)}}); }, kInvalid, "Invalid channel number."},
    {"enabled_missing", "set_channel_enabled", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(3)}}); }, kInvalid, "\"enabled\" must be a scalar value."},
    {"enabled_text", "set_channel_enabled", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(3)}, {"enabled", makeChar("y")}}); }, kInvalid,
     "\"enabled\" must be numeric."},

    // set_channel_gain: the channel range is checked before gain_mode is read.
    {"gain_channel_34", "set_channel_gain", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(34)}}); }, kInvalid, "Invalid channel number."},
    {"gain_channel_negative", "set_channel_gain", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(-1)}, {"gain_mode", makeDouble(7)}}); }, kInvalid,
     "Invalid channel number."},
    {"gain_mode_missing", "set_channel_gain", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(0)}}); }, kInvalid, "\"gain_mode\" must be a scalar value."},
    {"gain_mode_pair", "set_channel_gain", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(0)}, {"gain_mode", makeDoubleMatrix(1, 2, {1, 2})}}); },
     kInvalid, "\"gain_mode\" must be a scalar value."},
    {"gain_mode_7", "set_channel_gain", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(33)}, {"gain_mode", makeDouble(7)}}); }, kInvalid,
     kGainModeMessage},
    {"gain_mode_13", "set_channel_gain", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(0)}, {"gain_mode", makeDouble(13)}}); }, kInvalid,
     kGainModeMessage},
    {"gain_mode_negative", "set_channel_gain", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(0)}, {"gain_mode", makeDouble(-1)}}); }, kInvalid,
     kGainModeMessage},

    // set_channel_bias: channel_id first, even when polarity is missing too.
    {"bias_nothing", "set_channel_bias", Device::Connected, &emptyPayload, kInvalid,
     "\"channel_id\" must be a scalar value."},
    {"bias_channel_65536", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(65536)}}); }, kInvalid, "Invalid channel number."},
    {"bias_channel_negative", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(-1.5)}, {"polarity", makeDouble(1)}}); }, kInvalid,
     "Invalid channel number."},
    {"polarity_missing", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(1)}}); }, kInvalid, "\"polarity\" must be numeric or boolean."},
    {"polarity_empty", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeDoubleMatrix(0, 0)}}); }, kInvalid,
     "\"polarity\" must be numeric or boolean."},
    {"polarity_pair", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeDoubleMatrix(1, 2, {1, 2})}}); },
     kInvalid, "\"polarity\" must be numeric or boolean."},
    {"polarity_text", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeChar("a")}}); }, kInvalid,
     "\"polarity\" must be numeric."},
    {"polarity_infinite", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeDouble(HUGE_VAL)}}); }, kInvalid,
     "\"polarity\" must be finite."},
    {"polarity_4", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeDouble(4)}}); }, kInvalid,
     "\"polarity\" must be boolean or one of 0, 1, 2, 3."},
    {"polarity_negative", "set_channel_bias", Device::Connected,
     [] { return payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeDouble(-1)}}); }, kInvalid,
     "\"polarity\" must be boolean or one of 0, 1, 2, 3."},
};
// clang-format on

class ChannelFailureTest : public GatewayTest, public ::testing::WithParamInterface<FailureCase> {};

// Besides the error itself, checks that a refused command left no trace in the SDK: a setter that
// validated after calling would still report the right message but fail here.
TEST_P(ChannelFailureTest, FailsWithoutTouchingTheChannel) {
    const FailureCase& c = GetParam();
    installDevice(c.device);
    // The local Array keeps the payload alive for the whole command, which is handed only the raw
    // pointer from get(). A row without a maker leaves it default constructed.
    Array payload = c.payload != nullptr ? c.payload() : Array();
    EXPECT_FAILS_WITH(command(c.command, payload.get()), c.identifier, c.message);
    for (const std::string& name : sdkCalls()) {
        // With a start position of 0, rfind matches only at the beginning of the name, so this one
        // prefix covers the enabled, gain and bias setters together.
        EXPECT_EQ(name.rfind("vx_eeg_manager_set_channel_", 0), std::string::npos) << name;
        // A bad gain_mode must be refused before the SDK is asked to translate it, so 7 and 13 may
        // not get as far as this lookup.
        EXPECT_NE(name, "vx_multiplier_to_gain_mode");
        EXPECT_NE(name, "vx_eeg_manager_load_config");
    }
}

INSTANTIATE_TEST_SUITE_P(CheckOrder, ChannelFailureTest, ::testing::ValuesIn(kFailureCases), NameFromWhat());

// One accepted setting with its two expected results: what the caller gets back and what the SDK
// received. The payload's channel and value may be fractional, while sdkChannel and settingValue
// hold them after conversion. A null settingName also selects how the echo is checked, as a
// logical flag and not as a struct with a name and a value.
struct AppliedCase {
    const char* what;
    const char* command;
    PayloadMaker payload;
    const char* settingField;  // the echoed setting
    const char* settingName;   // its name for coded settings, null for the enabled flag
    double settingValue;       // what was applied: the flag as 1/0, or the code
    double sdkChannel;         // what the SDK received
    bool multiplierAsked;      // vx_multiplier_to_gain_mode was consulted
};

void PrintTo(const AppliedCase& c, std::ostream* out) { *out << c.what; }

// Builds the two-field payload that the setters take. The value is passed by value and moved into
// the payload, so a caller can hand over a temporary. The channel is a double so that rows can
// send fractions such as 65535.7.
Array channelPayload(double channel, const char* setting, Array value) {
    return payloadOf({{"channel_id", makeDouble(channel)}, {setting, std::move(value)}});
}

// Fractions are cut, not rounded: channel 65535.7 becomes 65535, polarity 2.5 becomes 2, and a
// gain of 2.9 becomes multiplier 2, which the SDK maps to code 1, named X2. The enabled flag is a
// test for nonzero instead, so 0.25 means on. Gain stops at channel 33, as the failure table
// refuses 34, while enabled and bias accept channel 40.
const AppliedCase kAppliedCases[] = {
    {"enabled_fraction", "set_channel_enabled", [] { return channelPayload(40, "enabled", makeDouble(0.25)); },
     "enabled", nullptr, 1, 40, false},
    {"enabled_logical_false", "set_channel_enabled", [] { return channelPayload(0, "enabled", makeLogical(false)); },
     "enabled", nullptr, 0, 0, false},
    {"enabled_highest_channel", "set_channel_enabled",
     [] { return channelPayload(65535.7, "enabled", makeLogical(true)); }, "enabled", nullptr, 1, 65535, false},
    {"gain_code_3", "set_channel_gain", [] { return channelPayload(33, "gain_mode", makeDouble(3)); }, "gain_mode",
     "X6", 3, 33, false},
    {"gain_code_0", "set_channel_gain", [] { return channelPayload(0, "gain_mode", makeDouble(0)); }, "gain_mode", "X1",
     0, 0, false},
    {"gain_code_5", "set_channel_gain", [] { return channelPayload(7, "gain_mode", makeDouble(5)); }, "gain_mode",
     "X12", 5, 7, false},
    {"gain_multiplier_2_9", "set_channel_gain", [] { return channelPayload(2, "gain_mode", makeDouble(2.9)); },
     "gain_mode", "X2", 1, 2, true},
    {"gain_multiplier_4", "set_channel_gain", [] { return channelPayload(2, "gain_mode", makeDouble(4)); }, "gain_mode",
     "X4", 2, 2, true},
    {"gain_multiplier_12", "set_channel_gain", [] { return channelPayload(2, "gain_mode", makeDouble(12)); },
     "gain_mode", "X12", 5, 2, true},
    {"bias_true", "set_channel_bias", [] { return channelPayload(40, "polarity", makeLogical(true)); }, "polarity",
     "BOTH", 1, 40, false},
    {"bias_false", "set_channel_bias", [] { return channelPayload(1, "polarity", makeLogical(false)); }, "polarity",
     "NONE", 0, 1, false},
    {"bias_2", "set_channel_bias", [] { return channelPayload(1, "polarity", makeDouble(2.5)); }, "polarity",
     "POSITIVE", 2, 1, false},
    {"bias_3", "set_channel_bias", [] { return channelPayload(1, "polarity", makeDouble(3)); }, "polarity", "NEGATIVE",
     3, 1, false},
    {"bias_int32_0", "set_channel_bias", [] { return channelPayload(1, "polarity", standin::makeInt32(0)); },
     "polarity", "NONE", 0, 1, false},
};

// Names the simulator property that holds the arguments of the setter's last call. Anything other
// than the enabled and gain commands falls through to bias, so a new command in kAppliedCases
// needs a branch of its own here.
const char* lastCallProperty(const std::string& command) {
    if (command == "set_channel_enabled") {
        return "last_channel_enabled";
    }
    return command == "set_channel_gain" ? "last_channel_gain" : "last_channel_bias";
}

class ChannelAppliedTest : public GatewayTest, public ::testing::WithParamInterface<AppliedCase> {};

TEST_P(ChannelAppliedTest, SendsTheSettingAndEchoesIt) {
    const AppliedCase& c = GetParam();
    // Connected but not streaming, because the three setters are refused during a stream.
    installManager(true);
    Array payload = c.payload();
    Array result = run(c.command, payload.get());
    // An assertion that ends the test, since the checks below read fields out of the result.
    ASSERT_TRUE(result);
    // Comparing the whole list fixes the order of the fields and rules out extra ones.
    EXPECT_EQ(standin::fieldNames(result.get()), (std::vector<std::string>{"channel_id", c.settingField}));
    EXPECT_EQ(standin::scalar(standin::field(result.get(), "channel_id")), c.sdkChannel);
    const mxArray* setting = standin::field(result.get(), c.settingField);
    // The enabled flag comes back as a plain logical. Gain and polarity come back as a struct that
    // pairs the code with its name, for example X6 with 3.
    if (c.settingName == nullptr) {
        EXPECT_EQ(standin::className(setting), "logical");
        EXPECT_EQ(standin::logicalValue(setting), c.settingValue != 0);
    } else {
        EXPECT_EQ(standin::fieldNames(setting), (std::vector<std::string>{"name", "value"}));
        EXPECT_EQ(standin::text(standin::field(setting, "name")), c.settingName);
        EXPECT_EQ(standin::scalar(standin::field(setting, "value")), c.settingValue);
    }

    vxsim::Value sent;
    ASSERT_TRUE(vxsim::get(lastCallProperty(c.command), sent));
    // The simulator keeps channel and value as two doubles, with the flag as 1 or 0. For the 2.9
    // gain row this is {2, 1}: channel 2 and code 1, not the multiplier.
    EXPECT_EQ(std::get<std::vector<double>>(sent), (std::vector<double>{c.sdkChannel, c.settingValue}));
    // Checks both directions: a multiplier must go through the SDK's lookup, and a direct code, or
    // a command other than gain, must not.
    EXPECT_EQ(countOf(sdkCalls(), "vx_multiplier_to_gain_mode") > 0, c.multiplierAsked);
}

INSTANTIATE_TEST_SUITE_P(Settings, ChannelAppliedTest, ::testing::ValuesIn(kAppliedCases), NameFromWhat());

using ChannelSettingsTest = GatewayTest;

// The gateway must pass on the code the SDK returns even when it has no name for it. The number 9
// is still sent and echoed, and only the name becomes UNKNOWN.
TEST_F(ChannelSettingsTest, GainNamesWhateverCodeTheSdkMapsAMultiplierTo) {
    installManager(true);
    // The function returns a gain code, so the injected status 9 arrives as the result of the
    // lookup. The payload has to be a multiplier for this to matter: 4 is looked up, while a
    // direct code such as 3 would bypass the fault.
    ASSERT_TRUE(vxsim::setFault("vx_multiplier_to_gain_mode", {vxsim::FaultKind::Status, 9, ""}));
    Array payload = channelPayload(5, "gain_mode", makeDouble(4));
    Array result = run("set_channel_gain", payload.get());
    ASSERT_TRUE(result);
    const mxArray* gain = standin::field(result.get(), "gain_mode");
    EXPECT_EQ(standin::text(standin::field(gain, "name")), "UNKNOWN");
    EXPECT_EQ(standin::scalar(standin::field(gain, "value")), 9.0);
    vxsim::Value sent;
    ASSERT_TRUE(vxsim::get("last_channel_gain", sent));
    // Shows that the unnamed code went to the SDK unchanged, together with channel 5.
    EXPECT_EQ(std::get<std::vector<double>>(sent), (std::vector<double>{5, 9}));
}

// Unlike the setters, which report vexora:state:streaming, load_config is allowed during a stream.
// That is why the failure table has no streaming row for it.
TEST_F(ChannelSettingsTest, LoadConfigRunsWhileStreaming) {
    installManager(true, true);
    Array result = run("load_config");
    ASSERT_TRUE(result);
    EXPECT_EQ(standin::fieldNames(result.get()), std::vector<std::string>{"loaded"});
    EXPECT_TRUE(flag(result, "loaded"));
    // The counter shows that the load reached the SDK, and did so exactly once, so the returned
    // flag is not the only evidence.
    EXPECT_EQ(simNumber("config_loads"), 1.0);
}

// A fault to inject into the SDK's load call and the error it must turn into. The number in the
// fault is the returned status, and the text is what a thrown exception says.
struct LoadFailureCase {
    const char* what;
    vxsim::Fault fault;
    const char* identifier;
    const char* message;
};

void PrintTo(const LoadFailureCase& c, std::ostream* out) { *out << c.what; }

class ChannelLoadConfigTest : public GatewayTest, public ::testing::WithParamInterface<LoadFailureCase> {};

// The connected manager gets the command past the state checks, so the error can only come from
// the injected fault. A returned status is reported by its symbolic name, with 3 as
// VX_ERROR_WRONG_VALUE under vexora:sdk:wrongValue, while an exception keeps its own text, "flash
// busy", under vexora:sdk:nativeException.
TEST_P(ChannelLoadConfigTest, ReportsTheSdksFailure) {
    const LoadFailureCase& c = GetParam();
    installManager(true);
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_load_config", c.fault));
    EXPECT_FAILS_WITH(command("load_config"), c.identifier, c.message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SdkOutcomes, ChannelLoadConfigTest,
    ::testing::Values(
        LoadFailureCase{"wrong value", {vxsim::FaultKind::Status, 3, ""}, "vexora:sdk:wrongValue",
                        "vx_eeg_manager_load_config failed with status VX_ERROR_WRONG_VALUE."},
        LoadFailureCase{"connection", {vxsim::FaultKind::Status, 1, ""}, "vexora:sdk:connection",
                        "vx_eeg_manager_load_config failed with status VX_ERROR_CONNECTION."},
        LoadFailureCase{"exception", {vxsim::FaultKind::ThrowStd, 0, "flash busy"}, "vexora:sdk:nativeException",
                        "vx_eeg_manager_load_config threw native exception: flash busy"}),
    NameFromWhat());

}  // namespace
// clang-format on
