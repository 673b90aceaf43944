// set_sample_rate: the failure table in check order, and the rates each model
// accepts with the code that reaches the SDK.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using standin::makeChar;
using standin::makeDouble;
using standin::makeLogical;

enum class Device { None, Disconnected, Streaming, Ready };

using PayloadMaker = Array (*)();

struct FailureCase {
    const char* label;
    Device device;
    std::uint8_t model;
    PayloadMaker payload;        // null: no payload
    const char* faultyFunction;  // null: no fault
    vxsim::Fault fault;
    const char* identifier;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

Array rate(double hz) { return payloadOf({{"rate_hz", makeDouble(hz)}}); }

const char* const kInvalid = "vexora:mex:invalidArgument";
constexpr std::uint8_t kTern = 0, kKite = 1, kRook = 2, kWren1 = 4, kWren = 5;

const FailureCase kFailureCases[] = {
    {"no_manager", Device::None, kTern, nullptr, nullptr, {}, "vexora:state:notConnected",
     "No active EEG manager. Call vx_connect first."},
    {"disconnected", Device::Disconnected, kTern, nullptr, nullptr, {}, "vexora:state:notConnected",
     "No device connected. Call vx_connect first."},
    {"streaming", Device::Streaming, kTern, nullptr, nullptr, {}, "vexora:state:streaming",
     "Cannot change sample rate while streaming."},
    {"missing", Device::Ready, kTern, nullptr, nullptr, {}, kInvalid, "\"rate_hz\" must be a scalar value."},
    {"logical", Device::Ready, kTern, [] { return payloadOf({{"rate_hz", makeLogical(true)}}); }, nullptr, {},
     kInvalid, "\"rate_hz\" must be numeric."},
    {"text", Device::Ready, kTern, [] { return payloadOf({{"rate_hz", makeChar("5")}}); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be numeric."},
    {"infinite", Device::Ready, kTern, [] { return rate(HUGE_VAL); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be finite."},
    {"below_one", Device::Ready, kTern, [] { return rate(0.9); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be positive."},
    {"negative", Device::Ready, kTern, [] { return rate(-250); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be positive."},
    {"beyond_int32", Device::Ready, kTern, [] { return rate(1e12); }, nullptr, {}, kInvalid,
     "\"rate_hz\" must be positive."},
    {"info_null", Device::Ready, kTern, [] { return rate(250); }, "vx_eeg_manager_get_device_info",
     {vxsim::FaultKind::Null, 0, ""}, "vexora:mex:runtimeError", "vx_eeg_manager_get_device_info returned null."},
    {"info_throws", Device::Ready, kTern, [] { return rate(250); }, "vx_eeg_manager_get_device_info",
     {vxsim::FaultKind::ThrowStd, 0, "gone"}, "vexora:sdk:nativeException",
     "vx_eeg_manager_get_device_info threw native exception: gone"},
    // The table comes before the model: 300 Hz is no rate at all, even for a 250 Hz-only model.
    {"not_in_table_kite", Device::Ready, kKite, [] { return rate(300); }, nullptr, {}, "vexora:sdk:wrongValue",
     "Wrong sample rate."},
    {"not_in_table_lyx", Device::Ready, 3, [] { return rate(32000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "Wrong sample rate."},
    {"kite_500", Device::Ready, kKite, [] { return rate(500); }, nullptr, {}, "vexora:sdk:wrongValue",
     "KITE only supports 250Hz sample rate."},
    {"rook_500", Device::Ready, kRook, [] { return rate(500); }, nullptr, {}, "vexora:sdk:wrongValue",
     "ROOK only supports 250Hz sample rate."},
    {"tern_16000", Device::Ready, kTern, [] { return rate(16000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "TERN supports sample rates up to 500Hz."},
    {"wren1_1000", Device::Ready, kWren1, [] { return rate(1000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "WREN1 supports sample rates up to 500Hz."},
    {"wren_1000", Device::Ready, kWren, [] { return rate(1000); }, nullptr, {}, "vexora:sdk:wrongValue",
     "WREN supports sample rates up to 500Hz."},
    {"sdk_refuses", Device::Ready, kTern, [] { return rate(500); }, "vx_eeg_manager_set_data_stream_rate",
     {vxsim::FaultKind::Status, 3, ""}, "vexora:sdk:wrongValue",
     "vx_eeg_manager_set_data_stream_rate failed with status VX_ERROR_WRONG_VALUE."},
    {"sdk_throws", Device::Ready, kTern, [] { return rate(500); }, "vx_eeg_manager_set_data_stream_rate",
     {vxsim::FaultKind::ThrowOther, 0, ""}, "vexora:sdk:nativeException",
     "vx_eeg_manager_set_data_stream_rate threw an unknown native exception."},
};

class SampleRateFailureTest : public GatewayTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SampleRateFailureTest, FailsAndKeepsTheRate) {
    const FailureCase& c = GetParam();
    if (c.device != Device::None) {
        installManager(c.device != Device::Disconnected, c.device == Device::Streaming);
    }
    ASSERT_TRUE(vxsim::set("model", static_cast<double>(c.model)));
    if (c.faultyFunction != nullptr) {
        ASSERT_TRUE(vxsim::setFault(c.faultyFunction, c.fault));
    }
    gatewayState().sampleRateHz.store(1234);
    Array payload = c.payload != nullptr ? c.payload() : Array();
    EXPECT_FAILS_WITH(command("set_sample_rate", payload.get()), c.identifier, c.message);
    EXPECT_EQ(gatewayState().sampleRateHz.load(), 1234);
    const bool sdkAsked =
        c.faultyFunction != nullptr && std::string(c.faultyFunction) == "vx_eeg_manager_set_data_stream_rate";
    bool setterCalled = false;
    for (const std::string& name : sdkCalls()) {
        setterCalled = setterCalled || name == "vx_eeg_manager_set_data_stream_rate";
    }
    EXPECT_EQ(setterCalled, sdkAsked);
}

INSTANTIATE_TEST_SUITE_P(CheckOrder, SampleRateFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& caseInfo) { return caseInfo.param.label; });

struct AcceptedCase {
    std::uint8_t model;
    double requestedHz;
    std::int32_t appliedHz;
    std::uint8_t code;
};

class SampleRateTest : public GatewayTest {};

TEST_F(SampleRateTest, AppliesTheRatesEachModelAllows) {
    const AcceptedCase cases[] = {
        {kKite, 250, 250, 6},   {kRook, 250, 250, 6},  {kTern, 250, 250, 6},      {kTern, 500.7, 500, 5},
        {kWren1, 500, 500, 5},  {kWren, 500, 500, 5},  {3, 16000, 16000, 0},      {3, 8000, 8000, 1},
        {3, 4000, 4000, 2},     {3, 2000, 2000, 3},    {3, 1000.99, 1000, 4},     {9, 16000, 16000, 0},
    };
    VxEegManager* manager = installManager(true);
    for (const AcceptedCase& c : cases) {
        ASSERT_TRUE(vxsim::set("model", static_cast<double>(c.model)));
        Array payload = rate(c.requestedHz);
        Array result = run("set_sample_rate", payload.get());
        ASSERT_TRUE(result) << "model " << int(c.model) << " at " << c.requestedHz;
        EXPECT_EQ(standin::fieldNames(result.get()), std::vector<std::string>{"sample_rate_hz"});
        EXPECT_EQ(standin::scalar(standin::field(result.get(), "sample_rate_hz")), c.appliedHz);
        EXPECT_EQ(gatewayState().sampleRateHz.load(), c.appliedHz);
        EXPECT_EQ(vx_eeg_manager_get_sample_frequency(manager), c.code) << "model " << int(c.model);
    }
}

}  // namespace
