// The read-only properties that show the simulated SDK's own view of the
// core, the managers, the chunk callback and the stream: they follow the work
// the SDK did, not what a fault made a function answer.
#include <algorithm>
#include <stdexcept>

#include "sim_test_support.h"

namespace {

using simtest::eventually;
using simtest::numberProperty;
using simtest::SimTest;
using StateProperties = SimTest;

bool readsEmpty(const std::string& name) {
    vxsim::Value value;
    EXPECT_TRUE(vxsim::get(name, value)) << name;
    const auto* list = std::get_if<std::vector<double>>(&value);
    return list != nullptr && list->empty();
}

void emptyChunkCallback(const void* const*, std::uint64_t, void*) {}

TEST_F(StateProperties, CoreOpenFollowsTheInitAndCloseThatDidTheirWork) {
    EXPECT_EQ(numberProperty("core_open"), 0.0);
    ASSERT_TRUE(vxsim::setFault("vx_core_init", {vxsim::FaultKind::Status, 3, ""}));
    EXPECT_EQ(vx_core_init(), 3);
    EXPECT_EQ(numberProperty("core_open"), 0.0) << "a refused init opens nothing";
    ASSERT_TRUE(vxsim::setFault("vx_core_init", {vxsim::FaultKind::Status, 7, ""}));
    EXPECT_EQ(vx_core_init(), 7);
    EXPECT_EQ(numberProperty("core_open"), 1.0) << "7 counts as success, so the core opens";

    ASSERT_TRUE(vxsim::setFault("vx_core_close", {vxsim::FaultKind::ThrowStd, 0, "stuck"}));
    EXPECT_THROW(vx_core_close(), std::runtime_error);
    EXPECT_EQ(numberProperty("core_open"), 1.0) << "a close that threw closed nothing";
    vxsim::clearFaults();
    vx_core_close();
    EXPECT_EQ(numberProperty("core_open"), 0.0);
    EXPECT_EQ(vx_core_init(), 0);
    vxsim::reset();
    EXPECT_EQ(numberProperty("core_open"), 0.0);
}

TEST_F(StateProperties, LiveManagersCountsThoseMadeAndNotFreed) {
    EXPECT_EQ(numberProperty("live_managers"), 0.0);
    VxEegManager* first = vx_eeg_manager_new();
    VxEegManager* second = vx_eeg_manager_new();
    EXPECT_EQ(numberProperty("live_managers"), 2.0);
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_new", {vxsim::FaultKind::Null, 0, ""}));
    EXPECT_EQ(vx_eeg_manager_new(), nullptr);
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_free", {vxsim::FaultKind::ThrowOther, 0, ""}));
    EXPECT_ANY_THROW(vx_eeg_manager_free(first));
    EXPECT_EQ(numberProperty("live_managers"), 2.0) << "neither the null nor the throwing call changed the count";
    vxsim::clearFaults();
    vx_eeg_manager_free(first);
    vx_eeg_manager_free(first);  // stale: nothing more to free
    EXPECT_EQ(numberProperty("live_managers"), 1.0);
    vx_eeg_manager_free(second);
    EXPECT_EQ(numberProperty("live_managers"), 0.0);
    vx_eeg_manager_new();
    vxsim::reset();
    EXPECT_EQ(numberProperty("live_managers"), 0.0) << "reset forgets every manager";
}

TEST_F(StateProperties, ChunkCallbackRegisteredIsTheNewestManagersSlot) {
    EXPECT_TRUE(readsEmpty("chunk_callback_registered"));
    VxEegManager* older = vx_eeg_manager_new();
    EXPECT_EQ(numberProperty("chunk_callback_registered"), 0.0);
    vx_eeg_manager_set_callback_chunk(older, &emptyChunkCallback, nullptr);
    EXPECT_EQ(numberProperty("chunk_callback_registered"), 1.0);

    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_set_callback_chunk", {vxsim::FaultKind::ThrowStd, 0, "x"}));
    EXPECT_THROW(vx_eeg_manager_set_callback_chunk(older, nullptr, nullptr), std::runtime_error);
    EXPECT_EQ(numberProperty("chunk_callback_registered"), 1.0) << "a removal that threw removed nothing";
    vxsim::clearFaults();

    VxEegManager* newer = vx_eeg_manager_new();
    EXPECT_EQ(numberProperty("chunk_callback_registered"), 0.0) << "the newest manager has none";
    vx_eeg_manager_free(newer);
    EXPECT_EQ(numberProperty("chunk_callback_registered"), 1.0) << "the older one is the newest again";
    vx_eeg_manager_set_callback_chunk(older, nullptr, nullptr);
    EXPECT_EQ(numberProperty("chunk_callback_registered"), 0.0);
    vx_eeg_manager_free(older);
    EXPECT_TRUE(readsEmpty("chunk_callback_registered"));
}

TEST_F(StateProperties, StreamRunningIsTheStreamItselfNotWhatTheManagerReports) {
    EXPECT_TRUE(readsEmpty("stream_running"));
    ASSERT_TRUE(vxsim::set("stream_start_delay_ms", 150.0));
    VxEegManager* manager = connectModel(0);
    EXPECT_EQ(numberProperty("stream_running"), 0.0);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    EXPECT_EQ(numberProperty("stream_running"), 0.0) << "still within the start delay";
    ASSERT_TRUE(eventually([] { return numberProperty("stream_running") == 1.0; }));

    vxsim::forceStreaming(manager, false);
    ASSERT_TRUE(vxsim::setFault("vx_eeg_manager_is_streaming", {vxsim::FaultKind::Status, 0, ""}));
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 0);
    EXPECT_EQ(numberProperty("stream_running"), 1.0) << "neither the forced state nor the fault stops the stream";
    vxsim::clearFaults();

    ASSERT_EQ(vx_eeg_manager_stop_stream(manager, nullptr, nullptr), 0);
    EXPECT_TRUE(eventually([] { return numberProperty("stream_running") == 0.0; }));

    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([] { return numberProperty("stream_running") == 1.0; }));
    vx_eeg_manager_disconnect(manager);
    EXPECT_EQ(numberProperty("stream_running"), 0.0) << "disconnect ends the stream at once";
}

TEST_F(StateProperties, StreamRunningStaysZeroForAStartThatNeverStreams) {
    ASSERT_TRUE(vxsim::set("stream_starts", 0.0));
    ASSERT_TRUE(vxsim::set("stream_start_delay_ms", 0.0));
    VxEegManager* manager = connectModel(0);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    vxsim::forceStreaming(manager, true);
    std::this_thread::sleep_for(simtest::milliseconds(30));
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 1);
    EXPECT_EQ(numberProperty("stream_running"), 0.0);
}

TEST_F(StateProperties, StreamRateIsTheRunningStreamsNotTheLatestSetting) {
    EXPECT_TRUE(readsEmpty("stream_rate_hz"));
    ASSERT_TRUE(vxsim::set("stream_start_delay_ms", 0.0));
    VxEegManager* manager = connectModel(0);  // TERN: 250 and 500 Hz
    EXPECT_EQ(numberProperty("stream_rate_hz"), 0.0) << "nothing streams yet";
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 6), 0);  // 250 Hz
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([] { return numberProperty("stream_rate_hz") == 250.0; }));
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 5), 0);  // 500 Hz, reported at once
    EXPECT_EQ(vx_eeg_manager_get_sample_frequency(manager), 5);
    EXPECT_EQ(numberProperty("stream_rate_hz"), 250.0) << "the running stream keeps its rate";
    ASSERT_EQ(vx_eeg_manager_stop_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([] { return numberProperty("stream_rate_hz") == 0.0; }));
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    EXPECT_TRUE(eventually([] { return numberProperty("stream_rate_hz") == 500.0; }));
}

TEST_F(StateProperties, AreReadOnlyAndListed) {
    const std::vector<std::string> names = vxsim::propertyNames();
    for (const char* name :
         {"core_open", "live_managers", "chunk_callback_registered", "stream_running", "stream_rate_hz"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        EXPECT_FALSE(vxsim::propertyWritable(name)) << name;
        EXPECT_FALSE(vxsim::set(name, 1.0)) << name;
    }
}

}  // namespace
