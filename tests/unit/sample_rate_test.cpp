// set_sample_rate: the failure table in check order, and the rates each model
// accepts with the code that reaches the SDK.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "stream/stream_state.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using standin::makeChar;
using standin::makeDouble;
using standin::makeLogical;

using Device = DeviceState;

using PayloadMaker = Array (*)();

struct FailureCase {
    const char* what;
    Device device;
    std::uint8_t model;
    PayloadMaker payload;        // null: no payload
    const char* faultyFunction;  // null: no fault
    vxsim::Fault fault;
    const char* identifier;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

Array rate(double hz) { return payloadOf({{"rate_hz", makeDouble(hz)}}); }

const char* const kInvalid = "vexora:mex:invalidArgument";
constexpr std::uint8_t kTern = 0, kKite = 1, kRook = 2, kWren1 = 4, kWren = 5;

// clang-format off
const FailureCase kFailureCases[] = {
    {"no_manager", Device::None, kTern, nullptr, nullptr, {}, kNotConnected, kNoManager},
    {"disconnected", Device::Disconnected, kTern, nullptr, nullptr, {}, kNotConnected, kNoDevice},
    {"streaming", Device::Streaming, kTern, nullptr, nullptr, {}, "vexora:state:streaming",
     "Cannot change sample rate while streaming."},
    {"missing", Device::Connected, kTern, nullptr, nullptr, {}, kInvalid, "\"rate_hz\" must be a scalar value."},
    {"logical", Device::Connected, kTern, [] { return payloadOf({{"rate_hz", makeLogical(true)}}); }, nullptr, {},
     kInvalid, "\"rate_hz\" must be numeric."},
    {"text", Device::Connected, kTern, [] { return payloadOf({{"rate_hz", makeChar("5")}}); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be numeric."},
    {"infinite", Device::Connected, kTern, [] { return rate(HUGE_VAL); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be finite."},
    {"below_one", Device::Connected, kTern, [] { return rate(0.9); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be positive."},
    {"negative", Device::Connected, kTern, [] { return rate(-250); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be positive."},
    {"beyond_int32", Device::Connected, kTern, [] { return rate(1e12); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be positive."},
    {"info_null", Device::Connected, kTern, [] { return rate(250); }, "vx_eeg_manager_get_device_info",
     {vxsim::FaultKind::Null, 0, ""}, "vexora:mex:runtimeError", "vx_eeg_manager_get_device_info returned null."},
    {"info_throws", Device::Connected, kTern, [] { return rate(250); }, "vx_eeg_manager_get_device_info",
     {vxsim::FaultKind::ThrowStd, 0, "gone"}, "vexora:sdk:nativeException",
     "vx_eeg_manager_get_device_info threw native exception: gone"},
    // The table comes before the model: 300 Hz is no rate at all, even for a 250 Hz-only model.
    {"not_in_table_kite", Device::Connected, kKite, [] { return rate(300); }, nullptr, {}, "vexora:sdk:wrongValue",
     "Wrong sample rate."},
    {"not_in_table_lyx", Device::Connected, 3, [] { return rate(32000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "Wrong sample rate."},
    {"kite_500", Device::Connected, kKite, [] { return rate(500); }, nullptr, {}, "vexora:sdk:wrongValue",
     "KITE only supports 250Hz sample rate."},
    {"rook_500", Device::Connected, kRook, [] { return rate(500); }, nullptr, {}, "vexora:sdk:wrongValue",
     "ROOK only supports 250Hz sample rate."},
    {"tern_16000", Device::Connected, kTern, [] { return rate(16000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "TERN supports sample rates up to 500Hz."},
    {"wren1_1000", Device::Connected, kWren1, [] { return rate(1000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "WREN1 supports sample rates up to 500Hz."},
    {"wren_1000", Device::Connected, kWren, [] { return rate(1000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "WREN supports sample rates up to 500Hz."},
    {"sdk_refuses", Device::Connected, kTern, [] { return rate(500); }, "vx_eeg_manager_set_data_stream_rate",
     {vxsim::FaultKind::Status, 3, ""}, "vexora:sdk:wrongValue",
     "vx_eeg_manager_set_data_stream_rate failed with status VX_ERROR_WRONG_VALUE."},
    {"sdk_throws", Device::Connected, kTern, [] { return rate(500); }, "vx_eeg_manager_set_data_stream_rate",
     {vxsim::FaultKind::ThrowOther, 0, ""}, "vexora:sdk:nativeException",
     "vx_eeg_manager_set_data_stream_rate threw an unknown native exception."},
};
// clang-format on

class SampleRateFailureTest : public GatewayTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SampleRateFailureTest, FailsAndKeepsTheRate) {
    const FailureCase& c = GetParam();
    installDevice(c.device);
    ASSERT_TRUE(vxsim::set("model", static_cast<double>(c.model)));
    if (c.faultyFunction != nullptr) {
        ASSERT_TRUE(vxsim::setFault(c.faultyFunction, c.fault));
    }
    streamState().sampleRateHz.store(1234);
    Array payload = c.payload != nullptr ? c.payload() : Array();
    EXPECT_FAILS_WITH(command("set_sample_rate", payload.get()), c.identifier, c.message);
    EXPECT_EQ(streamState().sampleRateHz.load(), 1234);
    const bool sdkAsked =
        c.faultyFunction != nullptr && std::string(c.faultyFunction) == "vx_eeg_manager_set_data_stream_rate";
    EXPECT_EQ(countOf(sdkCalls(), "vx_eeg_manager_set_data_stream_rate") > 0, sdkAsked);
}

INSTANTIATE_TEST_SUITE_P(CheckOrder, SampleRateFailureTest, ::testing::ValuesIn(kFailureCases), NameFromWhat());

struct AcceptedCase {
    const char* what;
    std::uint8_t model;
    double requestedHz;
    std::int32_t appliedHz;
    std::uint8_t code;
};

void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.what; }

class SampleRateAcceptedTest : public GatewayTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(SampleRateAcceptedTest, AppliesTheRateWithItsCode) {
    const AcceptedCase& c = GetParam();
    VxEegManager* manager = installManager(true);
    ASSERT_TRUE(vxsim::set("model", static_cast<double>(c.model)));
    Array payload = rate(c.requestedHz);
    Array result = run("set_sample_rate", payload.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(standin::fieldNames(result.get()), std::vector<std::string>{"sample_rate_hz"});
    EXPECT_EQ(standin::scalar(standin::field(result.get(), "sample_rate_hz")), c.appliedHz);
    EXPECT_EQ(streamState().sampleRateHz.load(), c.appliedHz);
    EXPECT_EQ(vx_eeg_manager_get_sample_frequency(manager), c.code);
}

// The edges of the rate table and of each model's limit rather than every
// row; the code table itself is checked at its ends, both ways, in the
// stream-control tests.
INSTANTIATE_TEST_SUITE_P(ModelLimits, SampleRateAcceptedTest,
                         ::testing::Values(
                             // The table's last code, at the one rate a 250 Hz-only model takes.
                             AcceptedCase{"KITE at 250 Hz", kKite, 250, 250, 6},
                             // The first model row, at its 500 Hz limit, the fraction cut off.
                             AcceptedCase{"TERN at 500.7 Hz", kTern, 500.7, 500, 5},
                             // The last model row, at its 500 Hz limit.
                             AcceptedCase{"WREN at 500 Hz", kWren, 500, 500, 5},
                             // The table's first code, for a model without a limit.
                             AcceptedCase{"LYX at 16000 Hz", 3, 16000, 16000, 0},
                             // The first rate beyond the 500 Hz limit, for a model without one.
                             AcceptedCase{"LYX at 1000.99 Hz", 3, 1000.99, 1000, 4},
                             // A model code beyond the model table has no limit.
                             AcceptedCase{"model 9 at 16000 Hz", 9, 16000, 16000, 0}),
                         NameFromWhat());

}  // namespace
