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

TEST(SdkStatusTable, EveryCodeHasItsNameAndIdentifier) {
    const StatusCase cases[] = {
        {0, "VX_ERROR_OK", "vexora:sdk:error"},
        {1, "VX_ERROR_CONNECTION", "vexora:sdk:connection"},
        {2, "VX_ERROR_UNSUPPORTED_DEVICE", "vexora:sdk:unsupportedDevice"},
        {3, "VX_ERROR_WRONG_VALUE", "vexora:sdk:wrongValue"},
        {4, "VX_ERROR_BLUETOOTH_DISABLED", "vexora:sdk:bluetoothNotEnabled"},
        {5, "VX_ERROR_BLUETOOTH_ADAPTER_NOT_FOUND", "vexora:sdk:bluetoothAdapterNotFound"},
        {6, "VX_ERROR_ADAPTER_OUT_OF_INDEX", "vexora:sdk:adapterOutOfIndex"},
        {7, "VX_ERROR_UPDATE_FILE_NOT_FOUND", "vexora:sdk:updateFileNotFound"},
        {8, "VX_ERROR_UPDATE_INITIATED_UNSUCCESSFULLY", "vexora:sdk:updateStartFailed"},
        {9, "VX_ERROR_UPDATE_FAILED_DEVICE_DISCONNECTED", "vexora:sdk:updateDisconnected"},
        {10, "VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING", "vexora:sdk:annotationUnavailableCalibrating"},
        {11, "VX_ERROR_NO_DEVICES_FOUND", "vexora:sdk:noDevicesFound"},
        {12, "VX_ERROR_NOT_ALL_MANAGERS_CLOSED", "vexora:sdk:notAllManagersClosed"},
        {13, "VX_ERROR_CORE_NOT_INITIALIZED", "vexora:sdk:coreNotInitialized"},
        {14, "VX_ERROR_PATH_NOT_FOUND", "vexora:sdk:pathNotFound"},
        {15, "VX_ERROR_UNKNOWN", "vexora:sdk:error"},
        {200, "VX_ERROR_UNKNOWN", "vexora:sdk:error"},
        {255, "VX_ERROR_UNKNOWN", "vexora:sdk:error"},
        {0x101, "VX_ERROR_CONNECTION", "vexora:sdk:connection"},  // only the low byte counts
        {0x30B, "VX_ERROR_NO_DEVICES_FOUND", "vexora:sdk:noDevicesFound"},
    };
    for (const StatusCase& c : cases) {
        EXPECT_EQ(sdkStatusName(toSdkStatus(c.code)), c.name) << c.code;
        EXPECT_STREQ(sdkStatusIdentifier(toSdkStatus(c.code)), c.identifier) << c.code;
    }
}

TEST(InitStatusTable, EveryCodeHasItsNameAndIdentifier) {
    const StatusCase cases[] = {
        {0, "VX_INIT_ERROR_OK", "vexora:sdk:initFailed"},
        {1, "VX_INIT_ERROR_CONFIG_TYPE", "vexora:sdk:configType"},
        {2, "VX_INIT_ERROR_WRONG_ADAPTER_VALUE", "vexora:sdk:wrongAdapterValue"},
        {3, "VX_INIT_ERROR_INCOMPATIBLE_VERSION", "vexora:sdk:incompatibleVersion"},
        {4, "VX_INIT_ERROR_NOT_ENABLED", "vexora:sdk:bluetoothNotEnabled"},
        {5, "VX_INIT_ERROR_NOT_FOUND", "vexora:sdk:bluetoothAdapterNotFound"},
        {6, "VX_INIT_ERROR_CONFIG_PARSE", "vexora:sdk:configParse"},
        {7, "VX_INIT_WARNING_ALREADY_INITIALIZED", "vexora:sdk:initFailed"},
        {8, "VX_INIT_ERROR_INVALID_PATH", "vexora:sdk:invalidPath"},
        {9, "VX_INIT_ERROR_UNKNOWN", "vexora:sdk:initFailed"},
        {255, "VX_INIT_ERROR_UNKNOWN", "vexora:sdk:initFailed"},
        {0x103, "VX_INIT_ERROR_INCOMPATIBLE_VERSION", "vexora:sdk:incompatibleVersion"},
    };
    for (const StatusCase& c : cases) {
        EXPECT_EQ(initStatusName(toInitStatus(c.code)), c.name) << c.code;
        EXPECT_STREQ(initStatusIdentifier(toInitStatus(c.code)), c.identifier) << c.code;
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

MexFailure guardFailure(const std::function<void()>& body) {
    try {
        sdkCall("vx_core_scan", body);
    } catch (const MexFailure& failure) {
        return failure;
    } catch (...) {
        return MexFailure("test:escaped", "a foreign exception escaped sdkCall");
    }
    return MexFailure("test:none", "nothing was thrown");
}

TEST(SdkCallGuard, NamesTheFunctionForEachKindOfException) {
    MexFailure standard = guardFailure([] { throw std::runtime_error("adapter busy"); });
    EXPECT_EQ(standard.identifier, "vexora:sdk:nativeException");
    EXPECT_STREQ(standard.what(), "vx_core_scan threw native exception: adapter busy");

    MexFailure foreign = guardFailure([] { throw Thrown{3}; });
    EXPECT_EQ(foreign.identifier, "vexora:sdk:nativeException");
    EXPECT_STREQ(foreign.what(), "vx_core_scan threw an unknown native exception.");

    MexFailure own = guardFailure([] { raiseError("vexora:state:notConnected", "inner check"); });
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
    sdkCallQuiet([&] {
        raiseError("vexora:state:notConnected", "swallowed too");
    });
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

TEST_F(GatewayTest, WithoutManagerGuardsFailAndNothingAsksTheSdk) {
    EXPECT_FALSE(isConnected());
    EXPECT_FALSE(isStreaming());
    for (auto guard : {&requireManager, &requireConnectedManager}) {
        try {
            guard();
            ADD_FAILURE() << "guard passed without a manager";
        } catch (const MexFailure& failure) {
            EXPECT_EQ(failure.identifier, "vexora:state:notConnected");
            EXPECT_STREQ(failure.what(), "No active EEG manager. Call vx_connect first.");
        }
    }
    EXPECT_TRUE(sdkCalls().empty());
}

TEST_F(GatewayTest, ManagerOfADeviceNotConnectedPassesOnlyTheManagerGuard) {
    VxEegManager* manager = installManager(false);
    EXPECT_EQ(requireManager(), manager);
    try {
        requireConnectedManager();
        ADD_FAILURE() << "passed with the device not connected";
    } catch (const MexFailure& failure) {
        EXPECT_EQ(failure.identifier, "vexora:state:notConnected");
        EXPECT_STREQ(failure.what(), "No device connected. Call vx_connect first.");
    }
    vxsim::forceConnected(manager, true);
    EXPECT_EQ(requireConnectedManager(), manager);
}

TEST_F(GatewayTest, ConnectedGuardLetsTheSdkExceptionThroughUnwrapped) {
    installManager(true);
    vxsim::setFault("vx_eeg_manager_is_connected", {vxsim::FaultKind::ThrowStd, 0, "link lost"});
    try {
        requireConnectedManager();
        ADD_FAILURE() << "passed";
    } catch (const MexFailure&) {
        ADD_FAILURE() << "the SDK's exception must not be wrapped here";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "link lost");
    }
    EXPECT_FALSE(isConnected()) << "the quiet query reads a throwing SDK as false";
}

}  // namespace
