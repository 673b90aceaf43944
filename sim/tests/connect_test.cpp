// Connecting: asynchronous completion on an SDK thread, the outcomes tests can
// choose, late callbacks that outlive the manager, and the link lost.
#include <atomic>

#include "sim_test_support.h"

namespace {

using simtest::eventually;
using simtest::SimTest;
using std::chrono::milliseconds;

// What a connect-completion callback saw, for the test to check.
struct Completion {
    std::atomic<int> calls{0};
    std::atomic<int> value{-1};
    std::atomic<bool> onCallerThread{false};
    std::thread::id caller = std::this_thread::get_id();

    static void onResult(vx_bool connected, void* user) {
        auto* self = static_cast<Completion*>(user);
        self->value = connected;
        self->onCallerThread = std::this_thread::get_id() == self->caller;
        self->calls.fetch_add(1);
    }
};

using Connect = SimTest;

TEST_F(Connect, CompletesLaterOnAnSdkThread) {
    vxsim::set("connect_delay_ms", 200.0);
    ASSERT_EQ(vx_core_init(), 0);
    VxEegManager* manager = vx_eeg_manager_new();
    Completion completion;
    const auto start = simtest::Clock::now();
    ASSERT_EQ(
        vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(3).c_str(), &Completion::onResult, &completion), 0);
    EXPECT_LT(simtest::Clock::now() - start, milliseconds(150)) << "connect returns before the device is up";
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
    ASSERT_TRUE(eventually([&] { return completion.calls.load() == 1; }));
    EXPECT_GE(simtest::Clock::now() - start, milliseconds(200));
    EXPECT_EQ(completion.value.load(), 1);
    EXPECT_FALSE(completion.onCallerThread.load());
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 1) << "the device is up when the callback reports it";
    EXPECT_EQ(vxsim::pendingCallbacks(), 0U);
}

TEST_F(Connect, FindsDevicesByNameOrMacAndRefusesOthers) {
    ASSERT_EQ(vx_core_init(), 0);
    const vxsim::RosterDevice kite = vxsim::roster()[1];
    std::string mac = kite.mac_address;
    for (char& c : mac) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    VxEegManager* byMac = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_connect(byMac, mac.c_str(), nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return vx_eeg_manager_is_connected(byMac) != 0; }));
    EXPECT_EQ(vx_eeg_manager_get_device_info(byMac)->serial_number, kite.serial_number);

    Completion completion;
    VxEegManager* other = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_connect(other, "NOBODY-0000", &Completion::onResult, &completion), 11);
    EXPECT_EQ(vx_eeg_manager_connect(other, nullptr, &Completion::onResult, &completion), 3);
    EXPECT_EQ(vxsim::pendingCallbacks(), 0U) << "a refused connect schedules nothing";
    EXPECT_EQ(vx_eeg_manager_connect(byMac, kite.name.c_str(), nullptr, nullptr), 1) << "already connected";
}

struct Outcome {
    const char* name;
    double result;
    double callback;
    double comesUp;
    int expectedCalls;
    int expectedValue;
    bool expectConnected;
};

class ConnectOutcome : public SimTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ConnectOutcome, FollowsTheChosenBehaviour) {
    const Outcome& outcome = GetParam();
    vxsim::set("connect_result", outcome.result);
    vxsim::set("connect_callback", outcome.callback);
    vxsim::set("connect_comes_up", outcome.comesUp);
    ASSERT_EQ(vx_core_init(), 0);
    VxEegManager* manager = vx_eeg_manager_new();
    Completion completion;
    ASSERT_EQ(
        vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(0).c_str(), &Completion::onResult, &completion), 0);
    std::this_thread::sleep_for(milliseconds(60));  // well past the 5 ms connect delay
    EXPECT_EQ(completion.calls.load(), outcome.expectedCalls);
    if (outcome.expectedCalls > 0) {
        EXPECT_EQ(completion.value.load(), outcome.expectedValue);
    }
    EXPECT_EQ(vx_eeg_manager_is_connected(manager) != 0, outcome.expectConnected);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectOutcome,
                         ::testing::Values(Outcome{"normal", 1, 1, 1, 1, 1, true},
                                           Outcome{"callbackReportsFailure", 0, 1, 1, 1, 0, false},
                                           Outcome{"noCallback", 1, 0, 1, 0, -1, true},
                                           Outcome{"neverComesUp", 1, 1, 0, 1, 1, false},
                                           Outcome{"silentFailure", 0, 0, 1, 0, -1, false}),
                         [](const ::testing::TestParamInfo<Outcome>& param) { return std::string(param.param.name); });

// The callback is made long after connect returned, after the manager has
// been freed, with the caller's pointer: a caller must keep its record alive.
TEST_F(Connect, LateCallbackOutlivesTheManager) {
    vxsim::set("connect_callback_delay_ms", 150.0);
    ASSERT_EQ(vx_core_init(), 0);
    VxEegManager* manager = vx_eeg_manager_new();
    auto completion = std::make_unique<Completion>();
    ASSERT_EQ(
        vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(4).c_str(), &Completion::onResult, completion.get()),
        0);
    ASSERT_TRUE(eventually([&] { return vx_eeg_manager_is_connected(manager) != 0; }));
    EXPECT_EQ(completion->calls.load(), 0) << "the device is up before the callback";
    vx_eeg_manager_free(manager);
    EXPECT_EQ(vxsim::pendingCallbacks(), 1U);
    ASSERT_TRUE(vxsim::waitForCallbacks(2000));
    EXPECT_EQ(completion->calls.load(), 1);
    EXPECT_EQ(completion->value.load(), 1);
    EXPECT_FALSE(completion->onCallerThread.load());
}

TEST_F(Connect, DisconnectBeforeTheDeviceComesUpCancelsIt) {
    vxsim::set("connect_delay_ms", 80.0);
    ASSERT_EQ(vx_core_init(), 0);
    VxEegManager* manager = vx_eeg_manager_new();
    ASSERT_EQ(vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(2).c_str(), nullptr, nullptr), 0);
    vx_eeg_manager_disconnect(manager);
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
    EXPECT_EQ(vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(2).c_str(), nullptr, nullptr), 0)
        << "the manager may connect again";
}

TEST_F(Connect, ResetDropsPendingCallbacks) {
    vxsim::set("connect_callback_delay_ms", 100.0);
    ASSERT_EQ(vx_core_init(), 0);
    Completion completion;
    ASSERT_EQ(vx_eeg_manager_connect(vx_eeg_manager_new(), simtest::deviceNameOfModel(1).c_str(), &Completion::onResult,
                                     &completion),
              0);
    vxsim::reset();
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(completion.calls.load(), 0);
}

TEST_F(Connect, ALostLinkEndsTheStreamAndCallsTheDisconnectCallback) {
    VxEegManager* manager = connectModel(5);
    struct Lost {
        std::atomic<int> calls{0};
        static void onLost(void* user) { static_cast<Lost*>(user)->calls.fetch_add(1); }
    } lost;
    vx_eeg_manager_set_callback_disconnect(manager, &Lost::onLost, &lost);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return vx_eeg_manager_is_streaming(manager) != 0; }));
    vx_eeg_manager_disconnect(manager);
    EXPECT_EQ(lost.calls.load(), 0) << "a disconnect the user asked for is not reported";

    manager = connectModel(5);
    vx_eeg_manager_set_callback_disconnect(manager, &Lost::onLost, &lost);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return vx_eeg_manager_is_streaming(manager) != 0; }));
    ASSERT_TRUE(vxsim::dropConnection(manager));
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 0);
    ASSERT_TRUE(vxsim::waitForCallbacks(2000));
    EXPECT_EQ(lost.calls.load(), 1);
}

TEST_F(Connect, ForcedStatesLastUntilTheDeviceChangesThem) {
    VxEegManager* manager = vx_eeg_manager_new();
    vxsim::forceConnected(manager, true);
    vxsim::forceStreaming(manager, true);
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 1);
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 1);
    ASSERT_NE(vx_eeg_manager_get_device_info(manager), nullptr) << "a forced link acts as the first device";
    EXPECT_EQ(vx_eeg_manager_get_device_info(manager)->model, vxsim::roster().front().model);
    EXPECT_EQ(vx_eeg_manager_stop_stream(manager, nullptr, nullptr), 0);
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 0);
    vx_eeg_manager_disconnect(manager);
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
}

// Only SDK calls given a handle that was issued and is no longer live count;
// the control interface given one counts nothing.
TEST_F(Connect, StaleHandlesFindNothingAndAreCounted) {
    const auto staleCalls = [] { return simtest::numberProperty("stale_handle_calls"); };
    VxEegManager* manager = connectModel(0);
    vx_eeg_manager_free(nullptr);
    EXPECT_EQ(vx_eeg_manager_is_connected(nullptr), 0);
    vx_eeg_manager_free(manager);
    EXPECT_EQ(staleCalls(), 0.0) << "live and null handles";
    EXPECT_EQ(vxsim::latestManager(), nullptr);
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
    EXPECT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 3);
    vx_eeg_manager_free(manager);
    EXPECT_EQ(staleCalls(), 3.0);
    vxsim::forceConnected(manager, true);
    EXPECT_EQ(vxsim::chunksDelivered(manager), 0U);
    EXPECT_FALSE(vxsim::dropConnection(manager));
    EXPECT_FALSE(vxsim::pushChunk({}, 1, manager));
    EXPECT_EQ(staleCalls(), 3.0) << "control functions";
    VxEegManager* next = vx_eeg_manager_new();
    EXPECT_NE(next, manager) << "handles are never reused";
    vxsim::reset();
    EXPECT_EQ(staleCalls(), 0.0) << "after reset";
    EXPECT_EQ(vx_eeg_manager_get_device_info(next), nullptr);
    EXPECT_EQ(staleCalls(), 1.0) << "a handle from before the reset";
}

}  // namespace
