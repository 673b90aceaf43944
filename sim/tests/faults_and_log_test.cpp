// The call log and the faults tests choose: does every SDK call land in the
// log in order, from any thread, and does each fault kind do what it says?
#include <algorithm>
#include <stdexcept>

#include "sim_test_support.h"

namespace {

using simtest::SimTest;

using CallLog = SimTest;

TEST_F(CallLog, RecordsCallsInOrderAndTakeEmptiesIt) {
    const ScanEntry* list = nullptr;
    std::uint64_t count = 0;
    vx_core_init();
    vx_core_scan(&list, &count);
    vx_core_close();
    EXPECT_EQ(vxsim::peekCalls(), (std::vector<std::string>{"vx_core_init", "vx_core_scan", "vx_core_close"}));
    EXPECT_EQ(vxsim::takeCalls().size(), 3U);
    EXPECT_TRUE(vxsim::takeCalls().empty());
}

TEST_F(CallLog, LogsCallsMadeOnOtherThreadsIncludingTheStreamCallback) {
    VxEegManager* manager = connectModel(0);
    simtest::Recorder recorder(manager);
    recorder.attach();
    vxsim::takeCalls();
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(recorder.waitFor(2));
    vx_eeg_manager_stop_stream(manager, nullptr, nullptr);
    recorder.detach();
    std::thread([] { vx_core_get_version(); }).join();

    const std::vector<std::string> calls = vxsim::takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "vx_eeg_manager_start_stream");
    EXPECT_EQ(calls.back(), "vx_core_get_version");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "vx_eeg_manager_get_stream_channel_data_types"), calls.end())
        << "the recorder's type queries from the stream thread are logged";
}

TEST_F(CallLog, ResetEmptiesTheLog) {
    vx_core_init();
    vxsim::reset();
    EXPECT_TRUE(vxsim::peekCalls().empty());
}

using Faults = SimTest;

TEST_F(Faults, StatusReplacesTheResultAndSkipsTheWork) {
    ASSERT_EQ(vx_core_init(), 0);
    ASSERT_TRUE(vxsim::setFault("vx_core_scan", {vxsim::FaultKind::Status, 11, ""}));
    const ScanEntry marker{};
    const ScanEntry* sentinel = &marker;
    const ScanEntry* list = sentinel;
    std::uint64_t count = 99;
    EXPECT_EQ(vx_core_scan(&list, &count), 11);
    EXPECT_EQ(list, sentinel) << "nothing written";
    EXPECT_EQ(count, 99U);
}

TEST_F(Faults, StatusOnlyTheLowByteCounts) {
    ASSERT_TRUE(vxsim::setFault("vx_core_get_config", {vxsim::FaultKind::Status, 0x10D, ""}));
    CoreConfig config{};
    EXPECT_EQ(vx_core_get_config(&config), 13);
}

// Statuses its callers take as success still do the work: the core opens on
// 7, the connection comes up on 2.
TEST_F(Faults, SuccessLikeStatusesStillDoTheWork) {
    ASSERT_TRUE(vxsim::setFault("vx_core_init", {vxsim::FaultKind::Status, 7, ""}));
    EXPECT_EQ(vx_core_init(), 7);
    CoreConfig config{};
    EXPECT_EQ(vx_core_get_config(&config), 0) << "the core is open";

    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_connect", {vxsim::FaultKind::Status, 2, ""}));
    VxEegManager* manager = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(5).c_str(), nullptr, nullptr), 2);
    EXPECT_TRUE(simtest::eventually([manager] { return vx_eeg_manager_is_connected(manager) != 0; }));
}

TEST_F(Faults, FailureStatusesDoNothing) {
    ASSERT_TRUE(vxsim::setFault("vx_core_init", {vxsim::FaultKind::Status, 3, ""}));
    EXPECT_EQ(vx_core_init(), 3);
    vxsim::clearFault("vx_core_init");
    EXPECT_EQ(vx_core_init(), 0) << "the faulted call did not open the core";

    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_connect", {vxsim::FaultKind::Status, 1, ""}));
    VxEegManager* manager = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(5).c_str(), nullptr, nullptr), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
}

TEST_F(Faults, StatusOnAByteResultReplacesTheByte) {
    VxEegManager* manager = vx_eeg_manager_new();
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_get_sample_frequency", {vxsim::FaultKind::Status, 9, ""}));
    ASSERT_TRUE(vxsim::setFault("vx_multiplier_to_gain_mode", {vxsim::FaultKind::Status, 4, ""}));
    EXPECT_EQ(vx_eeg_manager_get_sample_frequency(manager), 9);
    EXPECT_EQ(vx_multiplier_to_gain_mode(1), 4);
}

TEST_F(Faults, NullMakesAPointerResultNull) {
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_new", {vxsim::FaultKind::Null, 0, ""}));
    ASSERT_TRUE(vxsim::setFault("vx_core_get_version", {vxsim::FaultKind::Null, 0, ""}));
    EXPECT_EQ(vx_eeg_manager_new(), nullptr);
    EXPECT_EQ(vxsim::latestManager(), nullptr) << "no manager was made";
    EXPECT_EQ(vx_core_get_version(), nullptr);
}

TEST_F(Faults, ThrowStdCarriesTheChosenTextExactly) {
    ASSERT_TRUE(vxsim::setFault("vx_core_scan", {vxsim::FaultKind::ThrowStd, 0, "adapter lost 100%"}));
    try {
        vx_core_scan(nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "adapter lost 100%");
    }
    EXPECT_EQ(vxsim::peekCalls(), std::vector<std::string>{"vx_core_scan"}) << "a throwing call is logged";
}

TEST_F(Faults, ThrowOtherIsNotAStdException) {
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_free", {vxsim::FaultKind::ThrowOther, 0, ""}));
    bool sawStd = false;
    bool sawOther = false;
    try {
        vx_eeg_manager_free(nullptr);
    } catch (const std::exception&) {
        sawStd = true;
    } catch (...) {
        sawOther = true;
    }
    EXPECT_FALSE(sawStd);
    EXPECT_TRUE(sawOther);
}

struct RefusedFault {
    const char* function;
    vxsim::FaultKind kind;
};

class FaultRefusal : public SimTest, public ::testing::WithParamInterface<RefusedFault> {};

TEST_P(FaultRefusal, FaultsAFunctionCannotShowAreRefused) {
    EXPECT_FALSE(vxsim::setFault(GetParam().function, {GetParam().kind, 3, "x"}));
    EXPECT_EQ(vx_core_init(), 0);  // and nothing was set on any function
}

INSTANTIATE_TEST_SUITE_P(Table, FaultRefusal,
                         ::testing::Values(RefusedFault{"vx_core_close", vxsim::FaultKind::Status},
                                           RefusedFault{"vx_eeg_manager_get_battery_info", vxsim::FaultKind::Status},
                                           RefusedFault{"vx_core_scan", vxsim::FaultKind::Null},
                                           RefusedFault{"vx_eeg_manager_is_connected", vxsim::FaultKind::Null},
                                           RefusedFault{"vx_core_nonexistent", vxsim::FaultKind::ThrowStd}));

TEST_F(Faults, ClearingAndResetRestoreNormalBehaviour) {
    ASSERT_TRUE(vxsim::setFault("vx_core_init", {vxsim::FaultKind::ThrowOther, 0, ""}));
    ASSERT_TRUE(vxsim::setFault("vx_core_close", {vxsim::FaultKind::ThrowStd, 0, "x"}));
    vxsim::clearFault("vx_core_init");
    EXPECT_EQ(vx_core_init(), 0);
    EXPECT_THROW(vx_core_close(), std::runtime_error);
    vxsim::reset();
    EXPECT_NO_THROW(vx_core_close());
}

TEST_F(Faults, EveryFunctionNameIsKnownAndThrowsWhenAsked) {
    const std::vector<std::string> names = vxsim::sdkFunctionNames();
    ASSERT_EQ(names.size(), 33U);
    for (const std::string& name : names) {
        EXPECT_TRUE(vxsim::setFault(name, {vxsim::FaultKind::ThrowStd, 0, name})) << name;
    }
    EXPECT_THROW(vx_eeg_manager_get_battery_info(nullptr), std::runtime_error);
    EXPECT_THROW(vx_eeg_manager_set_channel_bias(nullptr, 0, 0), std::runtime_error);
}

}  // namespace
