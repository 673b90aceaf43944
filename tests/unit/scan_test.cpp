// scan: the device list, and the temporary core that a scan before init opens
// and closes again on every exit.
#include <ostream>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "support/gateway_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class ScanTest : public GatewayTest {};

TEST_F(ScanTest, ScanBeforeInitOpensAndClosesItsOwnCore) {
    standin::Array result = run("scan");
    EXPECT_EQ(sdkCalls(), (Calls{"vx_core_init", "vx_core_scan", "vx_core_close"}));
    const mxArray* devices = standin::field(result.get(), "devices");
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(standin::classOf(devices), standin::ClassId::Struct);
    EXPECT_GE(standin::rows(devices), 6u) << "the simulated roster has a device per model";
    EXPECT_EQ(standin::cols(devices), 1u);
    EXPECT_EQ(standin::fieldNames(devices), (std::vector<std::string>{"name", "mac_address"}));
    for (std::size_t i = 0; i < standin::rows(devices); ++i) {
        EXPECT_FALSE(standin::text(standin::field(devices, "name", i)).empty());
        EXPECT_EQ(standin::text(standin::field(devices, "mac_address", i)).size(), 17u);
    }
    EXPECT_FALSE(gatewayState().coreInitialized);
    EXPECT_EQ(standin::lockCount(), 0);
}

TEST_F(ScanTest, ScanAfterInitLeavesTheCoreAlone) {
    run("init");
    sdkCalls();
    run("scan");
    EXPECT_EQ(sdkCalls(), Calls{"vx_core_scan"});
    EXPECT_TRUE(gatewayState().coreInitialized);
}

TEST_F(ScanTest, TemporaryInitAnsweringAlreadyInitialisedStillCloses) {
    vxsim::setFault("vx_core_init", {vxsim::FaultKind::Status, 7, ""});
    run("scan");
    EXPECT_EQ(sdkCalls(), (Calls{"vx_core_init", "vx_core_scan", "vx_core_close"}));
    EXPECT_FALSE(gatewayState().coreInitialized);
}

TEST_F(ScanTest, NoDevicesFoundIsAnEmptyListWithBothFields) {
    vxsim::setFault("vx_core_scan", {vxsim::FaultKind::Status, 11, ""});
    standin::Array result = run("scan");
    const mxArray* devices = standin::field(result.get(), "devices");
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(standin::rows(devices), 0u);
    EXPECT_EQ(standin::cols(devices), 1u);
    EXPECT_EQ(standin::fieldNames(devices), (std::vector<std::string>{"name", "mac_address"}));
}

TEST_F(ScanTest, MissingTextsOfAnEntryReadAsEmpty) {
    vxsim::RosterDevice nameless = vxsim::modelDevice(3);
    nameless.null_name = true;
    nameless.mac_address = "C4:7D:2E:13:00:01";
    vxsim::RosterDevice macless = vxsim::modelDevice(5);
    macless.name = "WREN-0002";
    macless.null_mac_address = true;
    vxsim::setRoster({nameless, macless});
    standin::Array result = run("scan");
    const mxArray* devices = standin::field(result.get(), "devices");
    ASSERT_EQ(standin::rows(devices), 2u);
    EXPECT_EQ(standin::text(standin::field(devices, "name", 0)), "");
    EXPECT_EQ(standin::className(standin::field(devices, "name", 0)), "char");
    EXPECT_EQ(standin::text(standin::field(devices, "mac_address", 0)), "C4:7D:2E:13:00:01");
    EXPECT_EQ(standin::text(standin::field(devices, "name", 1)), "WREN-0002");
    EXPECT_EQ(standin::text(standin::field(devices, "mac_address", 1)), "");
}

// The fault as plain parts: GCC 12 at -O3 takes the text of a vxsim::Fault
// in a list of cases for uninitialised.
struct FaultParts {
    vxsim::FaultKind kind;
    unsigned status;
    const char* text;
};

struct ScanFailure {
    const char* what;
    const char* function;
    FaultParts fault;
    const char* identifier;
    const char* message;
    Calls calls;
};

void PrintTo(const ScanFailure& c, std::ostream* out) { *out << c.what; }

class ScanFailureTest : public ScanTest, public ::testing::WithParamInterface<ScanFailure> {};

TEST_P(ScanFailureTest, ClosesTheTemporaryCoreBeforeReporting) {
    const ScanFailure& c = GetParam();
    ASSERT_TRUE(vxsim::setFault(c.function, {c.fault.kind, c.fault.status, c.fault.text}));
    EXPECT_FAILS_WITH(command("scan"), c.identifier, c.message);
    EXPECT_EQ(sdkCalls(), c.calls);
    EXPECT_FALSE(gatewayState().coreInitialized);
    EXPECT_EQ(standin::lockCount(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BeforeInit, ScanFailureTest,
    ::testing::Values(
        ScanFailure{"scan status 1", "vx_core_scan", {vxsim::FaultKind::Status, 1, ""}, "vexora:sdk:connection",
                    "vx_core_scan failed with status VX_ERROR_CONNECTION.",
                    {"vx_core_init", "vx_core_scan", "vx_core_close"}},
        ScanFailure{"scan throws", "vx_core_scan", {vxsim::FaultKind::ThrowStd, 0, "adapter vanished"},
                    "vexora:sdk:nativeException", "vx_core_scan threw native exception: adapter vanished",
                    {"vx_core_init", "vx_core_scan", "vx_core_close"}},
        ScanFailure{"scan throws foreign", "vx_core_scan", {vxsim::FaultKind::ThrowOther, 0, ""},
                    "vexora:sdk:nativeException", "vx_core_scan threw an unknown native exception.",
                    {"vx_core_init", "vx_core_scan", "vx_core_close"}},
        ScanFailure{"temporary init fails", "vx_core_init", {vxsim::FaultKind::Status, 4, ""},
                    "vexora:sdk:bluetoothNotEnabled",
                    "Temporary vx_core_init failed with status VX_INIT_ERROR_NOT_ENABLED.", {"vx_core_init"}},
        ScanFailure{"temporary init throws", "vx_core_init", {vxsim::FaultKind::ThrowStd, 0, "no stack"},
                    "vexora:sdk:nativeException", "vx_core_init threw native exception: no stack", {"vx_core_init"}}),
    NameFromWhat());
// clang-format on

TEST_F(ScanTest, ScanFailureAfterInitKeepsTheCore) {
    run("init");
    sdkCalls();
    vxsim::setFault("vx_core_scan", {vxsim::FaultKind::Status, 3, ""});
    EXPECT_FAILS_WITH(command("scan"), "vexora:sdk:wrongValue",
                      "vx_core_scan failed with status VX_ERROR_WRONG_VALUE.");
    EXPECT_EQ(sdkCalls(), Calls{"vx_core_scan"});
    EXPECT_TRUE(gatewayState().coreInitialized);
}

}  // namespace
