// Device information, features and battery: the failure table in check
// order, and how the SDK's records reach MATLAB.
#include <ostream>
#include <string>
#include <vector>

#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using standin::field;
using standin::logicalValue;
using standin::scalar;
using standin::text;

// Answers whether a function occurs in a log the caller has already fetched; it doesn't read the
// log itself.
bool called(const std::vector<std::string>& calls, const std::string& function) { return countOf(calls, function) > 0; }

using Device = DeviceState;

// One row: the command, the device state it meets, an optional fault and the error expected. The
// unnamed namespace keeps this type apart from a FailureCase in another test program source.
struct FailureCase {
    const char* what;
    const char* command;
    // None has no manager at all, while Disconnected has one without a device. The two must give
    // different messages under the same identifier.
    Device device;
    const char* faultyFunction;  // null: no fault
    vxsim::Fault fault;
    const char* identifier;
    const char* message;
    const char* notCalled;  // an SDK function the failure must come before, or null
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

// These constants and the helper stand above the table because it copies their values, and objects
// in one file are initialised in order of definition.
const vxsim::Fault kNull{vxsim::FaultKind::Null, 0, ""};
// A function rather than a constant, since each row brings its own exception text, which the error
// message must repeat.
vxsim::Fault throwsStd(const char* text) { return {vxsim::FaultKind::ThrowStd, 0, text}; }
const vxsim::Fault kThrowsOther{vxsim::FaultKind::ThrowOther, 0, ""};

// clang-format off
const FailureCase kFailureCases[] = {
    {"info_no_manager", "get_device_info", Device::None, nullptr, {}, kNotConnected, kNoManager,
     "vx_eeg_manager_get_device_info"},
    {"features_no_manager", "get_device_features", Device::None, nullptr, {}, kNotConnected, kNoManager,
     "vx_eeg_manager_get_device_info"},
    {"battery_no_manager", "get_battery_info", Device::None, nullptr, {}, kNotConnected, kNoManager,
     "vx_eeg_manager_get_battery_info"},
    {"info_disconnected", "get_device_info", Device::Disconnected, nullptr, {}, kNotConnected, kNoDevice,
     "vx_eeg_manager_get_device_info"},
    {"features_disconnected", "get_device_features", Device::Disconnected, nullptr, {}, kNotConnected, kNoDevice,
     "vx_eeg_manager_get_device_info"},
    {"battery_disconnected", "get_battery_info", Device::Disconnected, nullptr, {}, kNotConnected, kNoDevice,
     "vx_eeg_manager_get_battery_info"},
    // The connected-device check runs inside the guard that names the SDK call.
    {"info_check_throws", "get_device_info", Device::Connected, "vx_eeg_manager_is_connected",
     throwsStd("radio off"), "vexora:sdk:nativeException",
     "vx_eeg_manager_get_device_info threw native exception: radio off", "vx_eeg_manager_get_device_info"},
    {"battery_check_throws", "get_battery_info", Device::Connected, "vx_eeg_manager_is_connected", kThrowsOther,
     "vexora:sdk:nativeException", "vx_eeg_manager_get_battery_info threw an unknown native exception.",
     "vx_eeg_manager_get_battery_info"},
    {"info_null", "get_device_info", Device::Connected, "vx_eeg_manager_get_device_info", kNull,
     "vexora:mex:runtimeError", "vx_eeg_manager_get_device_info returned null.", nullptr},
    {"info_throws", "get_device_info", Device::Connected, "vx_eeg_manager_get_device_info", throwsStd("link lost"),
     "vexora:sdk:nativeException", "vx_eeg_manager_get_device_info threw native exception: link lost", nullptr},
    {"info_throws_other", "get_device_info", Device::Connected, "vx_eeg_manager_get_device_info", kThrowsOther,
     "vexora:sdk:nativeException", "vx_eeg_manager_get_device_info threw an unknown native exception.", nullptr},
    {"features_info_null", "get_device_features", Device::Connected, "vx_eeg_manager_get_device_info", kNull,
     "vexora:mex:runtimeError", "vx_eeg_manager_get_device_info returned null.", "vx_core_device_features_get"},
    {"features_null", "get_device_features", Device::Connected, "vx_core_device_features_get", kNull,
     "vexora:mex:runtimeError", "vx_core_device_features_get returned null.",
     "vx_core_device_features_electrode_count"},
    {"features_throw", "get_device_features", Device::Connected, "vx_core_device_features_get", throwsStd("bad"),
     "vexora:sdk:nativeException", "vx_core_device_features_get threw native exception: bad",
     "vx_core_device_features_electrode_count"},
    {"battery_throws", "get_battery_info", Device::Connected, "vx_eeg_manager_get_battery_info", kThrowsOther,
     "vexora:sdk:nativeException", "vx_eeg_manager_get_battery_info threw an unknown native exception.", nullptr},
};
// clang-format on

class DeviceInfoFailureTest : public GatewayTest, public ::testing::WithParamInterface<FailureCase> {};

// Checks which error wins and also how far the command got. The function named in notCalled must
// be missing from the log, which shows that the earlier check really stopped the command.
TEST_P(DeviceInfoFailureTest, FailsInCheckOrder) {
    const FailureCase& c = GetParam();
    // The device is put in place before the fault is set, so the fault can only strike the command
    // under test and not the preparation.
    installDevice(c.device);
    if (c.faultyFunction != nullptr) {
        ASSERT_TRUE(vxsim::setFault(c.faultyFunction, c.fault));
    }
    EXPECT_FAILS_WITH(command(c.command), c.identifier, c.message);
    // Null in the rows where the last SDK call of interest is the one that fails, as there is then
    // nothing later to rule out.
    if (c.notCalled != nullptr) {
        EXPECT_FALSE(called(sdkCalls(), c.notCalled)) << c.notCalled;
    }
}

INSTANTIATE_TEST_SUITE_P(CheckOrder, DeviceInfoFailureTest, ::testing::ValuesIn(kFailureCases), NameFromWhat());

using DeviceInfoTest = GatewayTest;

// Gives every field a value of its own, so a swapped or misplaced field shows up: the hardware
// version is 2.1.0 and the firmware version 4.5.6.
TEST_F(DeviceInfoTest, ReportsTheRecordFieldByField) {
    installManager(true);
    // Code 9 has no name in the table. The name becomes "UNKNOWN" but the number is still passed
    // on, so an unlisted model can be told from another.
    setSim("model", 9.0);
    setSim("hardware_version", std::vector<double>{2, 1, 0});
    setSim("firmware_version", std::vector<double>{4, 5, 6});
    // Passed as a 64-bit integer, because a double couldn't carry the value 2^64 - 1 into the
    // simulator.
    setSim("serial_number", std::uint64_t{18446744073709551615u});
    setSim("samples_per_packet", 100.0);

    Array result = run("get_device_info");
    ASSERT_TRUE(result);
    // The record is wrapped in a struct with one field, under the same name that connect uses in
    // its answer.
    EXPECT_EQ(standin::fieldNames(result.get()), std::vector<std::string>{"device_info"});
    const mxArray* info = field(result.get(), "device_info");
    // The singular "sample_per_packet" is the name scripts see, although the simulator's setting
    // is spelled "samples_per_packet".
    EXPECT_EQ(standin::fieldNames(info),
              (std::vector<std::string>{"device_model", "firmware_version", "hardware_version", "sample_per_packet",
                                        "serial_number"}));
    const mxArray* model = field(info, "device_model");
    EXPECT_EQ(standin::fieldNames(model), (std::vector<std::string>{"name", "value"}));
    EXPECT_EQ(text(field(model, "name")), "UNKNOWN");
    EXPECT_EQ(scalar(field(model, "value")), 9.0);

    const mxArray* hardware = field(info, "hardware_version");
    EXPECT_EQ(scalar(field(hardware, "major")), 2.0);
    EXPECT_EQ(scalar(field(hardware, "minor")), 1.0);
    EXPECT_EQ(scalar(field(hardware, "patch")), 0.0);
    EXPECT_EQ(text(field(hardware, "text")), "2.1.0");
    EXPECT_EQ(text(field(field(info, "firmware_version"), "text")), "4.5.6");

    EXPECT_EQ(scalar(field(info, "sample_per_packet")), 100.0);
    // 2^64 - 1 has no double; the nearest is 2^64, and never a negative number.
    EXPECT_EQ(scalar(field(info, "serial_number")), 18446744073709551616.0);
}

// The table's ends and the codes beyond it; the names between are met in
// set_sample_rate's messages and connect's result.
TEST_F(DeviceInfoTest, NamesTheModelCodeAndCallsCodesBeyondTheTableUnknown) {
    // Named as the model table's rows name them; its last row, UNKNOWN,
    // answers its own code and every code beyond.
    const Array table = run("device_models");
    const std::size_t rows = mxGetNumberOfElements(table.get());
    ASSERT_GE(rows, 2u);
    const double last = static_cast<double>(rows - 1);
    const std::vector<std::pair<double, std::string>> models{{0, "TERN"},
                                                             {last - 1, text(field(table.get(), "name", rows - 2))},
                                                             {last, "UNKNOWN"},
                                                             {last + 1, "UNKNOWN"},
                                                             {255, "UNKNOWN"}};
    installManager(true);
    for (const auto& [code, name] : models) {
        SCOPED_TRACE(code);
        setSim("model", code);
        Array result = run("get_device_info");
        ASSERT_TRUE(result);
        const mxArray* model = field(field(result.get(), "device_info"), "device_model");
        EXPECT_EQ(text(field(model, "name")), name);
        EXPECT_EQ(scalar(field(model, "value")), code);
    }
}

// One case of the packet size rule: what the record says, what the configuration offers in its
// place, and which of the two is reported.
struct PacketCase {
    const char* what;
    double fromRecord;
    // Kept at 64 bits so that a row can set bits above the low 32, the only ones the fallback
    // looks at.
    std::uint64_t chunkSize;
    unsigned configStatus;  // what vx_core_get_config answers
    double reported;
    // Says whether the configuration was queried, not whether its value was used. With record 5000
    // and a configured 0 it is asked, but 5000 is still reported.
    bool configAsked;
};

void PrintTo(const PacketCase& c, std::ostream* out) { *out << c.what; }

class DeviceInfoPacketSizeTest : public DeviceInfoTest, public ::testing::WithParamInterface<PacketCase> {};

// A record value from 1 to 4096 stands and the configuration isn't asked. Outside that range a
// usable configured size replaces it, so 5000 with 40 gives 40; if the configured size is no use
// either, the record's own value is reported.
TEST_P(DeviceInfoPacketSizeTest, FallsBackToTheConfiguredChunkSizeOnlyOutsideOneTo4096) {
    const PacketCase& c = GetParam();
    installManager(true);
    setSim("samples_per_packet", c.fromRecord);
    setSim("config_chunk_size", c.chunkSize);
    // A status of 0 stands for a query that works, so no fault is set for it.
    if (c.configStatus != 0) {
        ASSERT_TRUE(vxsim::setFault("vx_core_get_config", {vxsim::FaultKind::Status, c.configStatus, ""}));
    }
    // Read only to empty the log, so that the check at the end sees the calls of the command
    // alone.
    sdkCalls();
    Array result = run("get_device_info");
    ASSERT_TRUE(result);
    EXPECT_EQ(scalar(field(field(result.get(), "device_info"), "sample_per_packet")), c.reported);
    EXPECT_EQ(called(sdkCalls(), "vx_core_get_config"), c.configAsked);
}

// The rows try both ends of the range, 1 and 4096, and values on either side of it. For the chunk
// size 2^32 + 9 the low 32 bits are 9, so 9 is reported.
INSTANTIATE_TEST_SUITE_P(
    Records, DeviceInfoPacketSizeTest,
    ::testing::Values(PacketCase{"record 0", 0, 25, 0, 25, true}, PacketCase{"record negative", -7, 25, 0, 25, true},
                      PacketCase{"configured 0 is not usable", 5000, 0, 0, 5000, true},
                      PacketCase{"record above 4096", 5000, 40, 0, 40, true},
                      PacketCase{"record 4096 stands", 4096, 25, 0, 4096, false},
                      PacketCase{"record 1 stands", 1, 25, 0, 1, false},
                      // A failing query is no error: the record's value stands.
                      PacketCase{"config query fails", 0, 25, 3, 0, true},
                      PacketCase{"low 32 bits of chunk_size", 5000, (std::uint64_t{1} << 32) + 9, 0, 9, true},
                      // Its low 32 bits read as -1: not usable.
                      PacketCase{"chunk_size all ones", 5000, 0xFFFFFFFFu, 0, 5000, true}),
    NameFromWhat());

// The record's 0 forces the fallback query. An error status from that query is tolerated, as in
// the row "config query fails", but an exception ends the command, and the message names
// vx_core_get_config as its source.
TEST_F(DeviceInfoTest, FallbackQueryThatThrowsFailsTheCommand) {
    installManager(true);
    setSim("samples_per_packet", 0.0);
    ASSERT_TRUE(vxsim::setFault("vx_core_get_config", throwsStd("config gone")));
    EXPECT_FAILS_WITH(command("get_device_info"), "vexora:sdk:nativeException",
                      "vx_core_get_config threw native exception: config gone");
}

// The flags mix 1, 0 and 2 to show that any non-zero byte reads as true. The electrode count stays
// a number.
TEST_F(DeviceInfoTest, FeaturesComeFromTheRecordsHandleInFieldOrder) {
    installManager(true);
    setSim("electrode_count", 32.0);
    setSim("has_accel", 1.0);
    setSim("has_gyro", 0.0);
    setSim("is_bipolar", 2.0);
    Array result = run("get_device_features");
    ASSERT_TRUE(result);
    const mxArray* features = field(result.get(), "device_features");
    EXPECT_EQ(standin::fieldNames(features),
              (std::vector<std::string>{"electrode_count", "has_accel", "has_gyro", "is_bipolar"}));
    EXPECT_EQ(scalar(field(features, "electrode_count")), 32.0);
    // A double 1 would pass the value check below, so the class is compared as well.
    EXPECT_EQ(standin::className(field(features, "has_accel")), "logical");
    EXPECT_TRUE(logicalValue(field(features, "has_accel")));
    EXPECT_FALSE(logicalValue(field(features, "has_gyro")));
    EXPECT_TRUE(logicalValue(field(features, "is_bipolar")));
    // The full call list fixes the route: check the connection, fetch the device information, get
    // the features from it, then ask for each feature in field order.
    EXPECT_EQ(sdkCalls(),
              (std::vector<std::string>{"vx_eeg_manager_is_connected", "vx_eeg_manager_get_device_info",
                                        "vx_core_device_features_get", "vx_core_device_features_electrode_count",
                                        "vx_core_device_features_has_accel", "vx_core_device_features_has_gyro",
                                        "vx_core_device_features_is_bipolar"}));
}

// The charger byte 2 must become true and the charging byte 0 false, while the level stays the
// number 100. Unequal flags also reveal the two being swapped.
TEST_F(DeviceInfoTest, BatteryBytesBecomeLevelAndFlags) {
    installManager(true);
    setSim("battery_level", 100.0);
    setSim("charger_connected", 2.0);
    setSim("charging", 0.0);
    Array result = run("get_battery_info");
    ASSERT_TRUE(result);
    const mxArray* battery = field(result.get(), "battery_info");
    EXPECT_EQ(standin::fieldNames(battery), (std::vector<std::string>{"is_charger_connected", "is_charging", "level"}));
    EXPECT_TRUE(logicalValue(field(battery, "is_charger_connected")));
    EXPECT_FALSE(logicalValue(field(battery, "is_charging")));
    EXPECT_EQ(scalar(field(battery, "level")), 100.0);
}

// Connects and disconnects through the real commands instead of installing a state by hand. The
// message expected is the one for no manager, not the one for no device, because disconnect gives
// up the manager too.
TEST_F(DeviceInfoTest, EveryInformationCommandNeedsAManagerAgainAfterDisconnect) {
    connectFirstDevice();
    run("disconnect");
    // The loop goes on after a failed expectation, and the trace tells which of the three commands
    // it was.
    for (const char* name : {"get_device_info", "get_device_features", "get_battery_info"}) {
        SCOPED_TRACE(name);
        EXPECT_FAILS_WITH(command(name), kNotConnected, kNoManager);
    }
}

}  // namespace
