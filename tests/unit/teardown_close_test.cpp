// Releasing the manager, disconnect and close: the order the SDK sees, the
// state left behind, and that none of them fails because of the SDK.
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "device/manager_teardown.h"
#include "gateway/close_unload.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"
#include "support/gateway_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class TeardownCloseTest : public GatewayTest {};

// clang-format off
const Calls kFullTeardown = {"vx_eeg_manager_set_callback_chunk", "vx_eeg_manager_set_callback_disconnect",
                             "vx_eeg_manager_is_streaming",       "vx_eeg_manager_stop_stream",
                             "vx_eeg_manager_is_connected",       "vx_eeg_manager_disconnect",
                             "vx_eeg_manager_free"};
// clang-format on

TEST_F(TeardownCloseTest, DisconnectWithNothingReportsNothing) {
    standin::Array result = run("disconnect");
    EXPECT_EQ(standin::fieldNames(result.get()),
              (std::vector<std::string>{"disconnected", "drained_chunks", "was_connected", "was_streaming"}));
    EXPECT_TRUE(flag(result, "disconnected"));
    EXPECT_EQ(number(result, "drained_chunks"), 0.0);
    EXPECT_FALSE(flag(result, "was_connected"));
    EXPECT_FALSE(flag(result, "was_streaming"));
    EXPECT_TRUE(sdkCalls().empty());
}

TEST_F(TeardownCloseTest, DisconnectDuringAStreamReleasesInOrderAndDrains) {
    installManager(true, true);
    streamState().sampleRateHz = 500;
    gatewayState().streamIncompatible = true;
    queueChunks(5);
    makeDrops(3);
    standin::Array result = run("disconnect");
    EXPECT_TRUE(flag(result, "was_streaming"));
    EXPECT_TRUE(flag(result, "was_connected"));
    EXPECT_EQ(number(result, "drained_chunks"), 5.0);
    Calls expected = {"vx_eeg_manager_is_connected", "vx_eeg_manager_is_streaming"};
    expected.insert(expected.end(), kFullTeardown.begin(), kFullTeardown.end());
    EXPECT_EQ(sdkCalls(), expected);
    EXPECT_EQ(gatewayState().manager, nullptr);
    EXPECT_EQ(streamState().sampleRateHz.load(), 0);
    EXPECT_FALSE(gatewayState().streamIncompatible);
    EXPECT_EQ(queueView().droppedChunks, 0u);

    standin::Array again = run("disconnect");
    EXPECT_FALSE(flag(again, "was_connected"));
    EXPECT_EQ(number(again, "drained_chunks"), 0.0);
}

TEST_F(TeardownCloseTest, TeardownSkipsOnlyTheStepAfterAFailingQuery) {
    installManager(true, true);
    vxsim::setFault("vx_eeg_manager_is_streaming", {vxsim::FaultKind::ThrowStd, 0, "confused"});
    EXPECT_FALSE(command("disconnect").failed);
    const Calls calls = sdkCalls();
    EXPECT_EQ(countOf(calls, "vx_eeg_manager_stop_stream"), 0u);
    EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
              (Calls{"vx_eeg_manager_is_connected", "vx_eeg_manager_disconnect", "vx_eeg_manager_free"}));
    EXPECT_EQ(gatewayState().manager, nullptr);
}

TEST_F(TeardownCloseTest, TeardownRunsEveryStepWhenEachOneThrows) {
    installManager(true, true);
    for (const char* function : {"vx_eeg_manager_set_callback_chunk", "vx_eeg_manager_set_callback_disconnect",
                                 "vx_eeg_manager_stop_stream", "vx_eeg_manager_disconnect", "vx_eeg_manager_free"}) {
        ASSERT_TRUE(vxsim::setFault(function, {vxsim::FaultKind::ThrowOther, 0, ""})) << function;
    }
    queueChunks(2);
    EXPECT_EQ(teardownManager(), 2u);
    EXPECT_EQ(sdkCalls(), kFullTeardown);
    EXPECT_EQ(gatewayState().manager, nullptr);
}

TEST_F(TeardownCloseTest, CloseWithoutAnythingCallsNoSdk) {
    standin::Array result = run("close");
    EXPECT_EQ(standin::fieldNames(result.get()),
              (std::vector<std::string>{"closed", "disconnected", "mode", "stopped"}));
    EXPECT_TRUE(flag(result, "closed"));
    EXPECT_FALSE(flag(result, "disconnected"));
    EXPECT_EQ(standin::text(standin::field(result.get(), "mode")), "persistent");
    EXPECT_TRUE(flag(result, "stopped"));
    EXPECT_TRUE(sdkCalls().empty());
}

TEST_F(TeardownCloseTest, CloseWhileStreamingReleasesEverythingInOrder) {
    run("init");
    installManager(true, true);
    gatewayState().coreInitialized = true;
    standin::Array result = run("close");
    EXPECT_TRUE(flag(result, "disconnected"));
    Calls expected = kFullTeardown;
    expected.push_back("vx_core_close");
    EXPECT_EQ(sdkCalls(), expected);
    standin::Array status = run("status");
    for (const char* name : {"connected", "core_initialized", "manager_present", "streaming"}) {
        EXPECT_FALSE(flag(status, name)) << name;
    }
    EXPECT_EQ(standin::lockCount(), 0);
}

TEST_F(TeardownCloseTest, CloseIsIdempotentAndSurvivesAThrowingCoreClose) {
    run("init");
    vxsim::setFault("vx_core_close", {vxsim::FaultKind::ThrowStd, 0, "stuck"});
    standin::Array first = run("close");
    EXPECT_TRUE(flag(first, "closed"));
    EXPECT_FALSE(gatewayState().coreInitialized);
    EXPECT_FALSE(gatewayState().mexLocked);
    sdkCalls();
    standin::Array second = run("close");
    EXPECT_FALSE(flag(second, "disconnected"));
    EXPECT_TRUE(sdkCalls().empty());
}

TEST_F(TeardownCloseTest, CloseReleasesALockCountAboveOneCompletely) {
    run("init");
    mexLock();
    mexLock();
    ASSERT_EQ(standin::lockCount(), 3);
    run("close");
    EXPECT_EQ(standin::lockCount(), 0);
    EXPECT_EQ(standin::unlockUnderflows(), 0) << "the unlock loop must stop once unlocked";
}

TEST_F(TeardownCloseTest, BufferBoundSurvivesDisconnectAndClose) {
    chunkQueue().setMaxBufferChunks(7);
    installManager(true);
    run("disconnect");
    run("close");
    EXPECT_EQ(queueView().maxBufferChunks, 7u);
}

TEST_F(TeardownCloseTest, ExitHookAfterInitClosesTheCoreOnce) {
    run("init");
    sdkCalls();
    unloadHook();
    EXPECT_EQ(sdkCalls(), Calls{"vx_core_close"});
    EXPECT_FALSE(gatewayState().coreInitialized);
    EXPECT_EQ(standin::lockCount(), 0);
}

}  // namespace
