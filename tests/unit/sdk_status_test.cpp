// Status names and identifiers, and the two guards every SDK call goes through.
#include <functional>
#include <stdexcept>
#include <string>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "support/gateway_fixture.h"

namespace {

struct StatusCase {
    unsigned code;
    const char* name;
    const char* identifier;
};

// Only the tables' ends, the codes beyond them and the low byte: the rows
// between would merely restate the tables.
TEST(SdkStatusTable, EndsBeyondAndLowByte) {
    const StatusCase cases[] = {
        {0, "VX_ERROR_OK", "vexora:sdk:error"},                      // first row: no identifier of its own
        {14, "VX_ERROR_PATH_NOT_FOUND", "vexora:sdk:pathNotFound"},  // last named row
        {15, "VX_ERROR_UNKNOWN", "vexora:sdk:error"},                // the unknown row
        {16, "VX_ERROR_UNKNOWN", "vexora:sdk:error"},                // first code beyond the table
        {255, "VX_ERROR_UNKNOWN", "vexora:sdk:error"},               // last code of the byte
        {0x101, "VX_ERROR_CONNECTION", "vexora:sdk:connection"},     // only the low byte counts
        {0x30B, "VX_ERROR_NO_DEVICES_FOUND", "vexora:sdk:noDevicesFound"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(sdkStatusName(toSdkStatus(c.code)), c.name);
        EXPECT_STREQ(sdkStatusIdentifier(toSdkStatus(c.code)), c.identifier);
    }
}

TEST(InitStatusTable, EndsBeyondAndLowByte) {
    const StatusCase cases[] = {
        {0, "VX_INIT_ERROR_OK", "vexora:sdk:initFailed"},                                 // first row
        {8, "VX_INIT_ERROR_INVALID_PATH", "vexora:sdk:invalidPath"},                      // last named row
        {9, "VX_INIT_ERROR_UNKNOWN", "vexora:sdk:initFailed"},                            // the unknown row
        {10, "VX_INIT_ERROR_UNKNOWN", "vexora:sdk:initFailed"},                           // first code beyond
        {255, "VX_INIT_ERROR_UNKNOWN", "vexora:sdk:initFailed"},                          // last code of the byte
        {0x103, "VX_INIT_ERROR_INCOMPATIBLE_VERSION", "vexora:sdk:incompatibleVersion"},  // only the low byte
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(initStatusName(toInitStatus(c.code)), c.name);
        EXPECT_STREQ(initStatusIdentifier(toInitStatus(c.code)), c.identifier);
    }
}

TEST(InitStatusTable, OnlyZeroAndSevenLeaveTheCoreReady) {
    for (unsigned code = 0; code < 256; ++code) {
        EXPECT_EQ(initSucceeded(toInitStatus(code)), code == 0 || code == 7) << code;
    }
}

struct Thrown {
    int value;
};

GatewayFailure guardFailure(const std::function<void()>& body) {
    try {
        sdkCall("vx_core_scan", body);
    } catch (const GatewayFailure& failure) {
        return failure;
    } catch (...) {
        return GatewayFailure("test:escaped", "a foreign exception escaped sdkCall");
    }
    return GatewayFailure("test:none", "nothing was thrown");
}

TEST(SdkCallGuard, NamesTheFunctionForEachKindOfException) {
    GatewayFailure standard = guardFailure([] { throw std::runtime_error("adapter busy"); });
    EXPECT_EQ(standard.identifier, "vexora:sdk:nativeException");
    EXPECT_STREQ(standard.what(), "vx_core_scan threw native exception: adapter busy");

    GatewayFailure foreign = guardFailure([] { throw Thrown{3}; });
    EXPECT_EQ(foreign.identifier, "vexora:sdk:nativeException");
    EXPECT_STREQ(foreign.what(), "vx_core_scan threw an unknown native exception.");

    GatewayFailure own = guardFailure([] { raiseError("vexora:state:notConnected", "inner check"); });
    EXPECT_EQ(own.identifier, "vexora:state:notConnected");
    EXPECT_STREQ(own.what(), "inner check");
}

TEST(SdkCallGuard, ReturnsWhatTheCallReturns) {
    const BatteryInfoRecord record = sdkCall("x", [] { return BatteryInfoRecord{80, 1, 0}; });
    EXPECT_EQ(record.level, 80);
    int calls = 0;
    sdkCall("y", [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(SdkCallQuietGuard, SwallowsEverythingAndKeepsTheDefault) {
    bool answer = false;
    sdkCallQuiet([&] { raiseError("vexora:state:notConnected", "swallowed too"); });
    sdkCallQuiet([&] { throw std::bad_alloc(); });
    sdkCallQuiet([&] { throw Thrown{1}; });
    sdkCallQuiet([&] {
        throw std::runtime_error("before the store");
        answer = true;  // never reached: the default must survive
    });
    EXPECT_FALSE(answer);
    sdkCallQuiet([&] { answer = true; });
    EXPECT_TRUE(answer);
}

// ---- the state guards, against the simulated SDK ----

class StateGuardTest : public GatewayTest {};

TEST_F(StateGuardTest, WithoutManagerGuardsFailAndNothingAsksTheSdk) {
    EXPECT_FALSE(isConnected());
    EXPECT_FALSE(isStreaming());
    for (auto guard : {&requireManager, &requireConnectedManager}) {
        try {
            guard();
            ADD_FAILURE() << "guard passed without a manager";
        } catch (const GatewayFailure& failure) {
            EXPECT_EQ(failure.identifier, kNotConnected);
            EXPECT_STREQ(failure.what(), kNoManager);
        }
    }
    EXPECT_TRUE(sdkCalls().empty());
}

TEST_F(StateGuardTest, ManagerOfADeviceNotConnectedPassesOnlyTheManagerGuard) {
    VxEegManager* manager = installManager(false);
    EXPECT_EQ(requireManager(), manager);
    try {
        requireConnectedManager();
        ADD_FAILURE() << "passed with the device not connected";
    } catch (const GatewayFailure& failure) {
        EXPECT_EQ(failure.identifier, kNotConnected);
        EXPECT_STREQ(failure.what(), kNoDevice);
    }
    vxsim::forceConnected(manager, true);
    EXPECT_EQ(requireConnectedManager(), manager);
}

TEST_F(StateGuardTest, ConnectedGuardLetsTheSdkExceptionThroughUnwrapped) {
    installManager(true);
    vxsim::setFault("vx_eeg_manager_is_connected", {vxsim::FaultKind::ThrowStd, 0, "link lost"});
    try {
        requireConnectedManager();
        ADD_FAILURE() << "passed";
    } catch (const GatewayFailure&) {
        ADD_FAILURE() << "the SDK's exception must not be wrapped here";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "link lost");
    }
    EXPECT_FALSE(isConnected()) << "the quiet query reads a throwing SDK as false";
}

}  // namespace
