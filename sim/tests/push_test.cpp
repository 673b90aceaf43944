// Chunks delivered on demand: on an SDK thread, with the pushed types
// reported to the callback, null pointers and short buffers handled.
#include "sim_test_support.h"

namespace {

using simtest::Recorder;
using simtest::SimTest;
using Push = SimTest;

TEST_F(Push, DeliversThePushedChannelsOnAnSdkThread) {
    VxEegManager* manager = vx_eeg_manager_new();
    vxsim::forceConnected(manager, true);
    struct Seen {
        VxEegManager* manager;
        std::thread::id thread;
        std::vector<std::uint8_t> types;
        std::vector<const void*> pointers;
        std::uint64_t samples = 0;
        double first = 0.0;
        std::uint64_t big = 0;
        static void onChunk(const void* const* channels, std::uint64_t samples, void* user) {
            auto* self = static_cast<Seen*>(user);
            self->thread = std::this_thread::get_id();
            const std::uint8_t* types = nullptr;
            std::uint64_t count = 0;
            vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &count);
            self->types.assign(types, types + count);
            self->pointers.assign(channels, channels + count);
            self->samples = samples;
            std::memcpy(&self->first, channels[0], sizeof self->first);
            std::memcpy(&self->big, static_cast<const unsigned char*>(channels[1]) + 8, sizeof self->big);
        }
    } seen{manager, {}, {}, {}};
    EXPECT_FALSE(vxsim::pushChunk({}, 1, manager)) << "no callback registered";
    vx_eeg_manager_set_callback_chunk(manager, &Seen::onChunk, &seen);

    vxsim::PushChannel f64;
    f64.type_code = VX_CHANNEL_FLOAT64;
    const double values[3] = {1.25, 2.5, 3.75};
    f64.bytes.assign(reinterpret_cast<const unsigned char*>(values),
                     reinterpret_cast<const unsigned char*>(values) + 24);
    vxsim::PushChannel u64;
    u64.type_code = VX_CHANNEL_UINT64;
    const std::uint64_t counts[2] = {1, UINT64_MAX};  // one short: the third sample reads 0
    u64.bytes.assign(reinterpret_cast<const unsigned char*>(counts),
                     reinterpret_cast<const unsigned char*>(counts) + 16);
    vxsim::PushChannel missing;
    missing.type_code = 9;
    missing.null_pointer = true;

    ASSERT_TRUE(vxsim::pushChunk({f64, u64, missing}, 3));  // null manager: the newest
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.types, (std::vector<std::uint8_t>{3, 2, 9}));
    EXPECT_EQ(seen.samples, 3U);
    EXPECT_EQ(seen.first, 1.25);
    EXPECT_EQ(seen.big, UINT64_MAX);
    EXPECT_EQ(seen.pointers[2], nullptr);
    EXPECT_EQ(vxsim::chunksDelivered(), 1U);

    const std::uint8_t* types = nullptr;
    std::uint64_t count = 0;
    vx_eeg_manager_get_stream_channel_data_types(manager, &types, &count);
    EXPECT_EQ(count, 4U + 3U + 1U) << "after the push, the device's own channels again (TERN: 4 EEG, accel, counter)";
}

// The total counts the calls of every manager, from the stream and from
// pushes, and outlives the managers; the per-manager count goes with them.
TEST_F(Push, TheTotalCountsEveryManagersCallsAndOutlivesTheirFree) {
    const auto total = [] { return simtest::numberProperty("chunks_delivered_total"); };
    VxEegManager* streamed = connectModel(0);
    Recorder streamRecorder(streamed);
    streamRecorder.attach();
    ASSERT_EQ(vx_eeg_manager_start_stream(streamed, nullptr, nullptr), 0);
    VxEegManager* pushed = vx_eeg_manager_new();
    Recorder pushRecorder(pushed);
    pushRecorder.attach();
    vxsim::PushChannel channel;
    channel.bytes.resize(8);
    ASSERT_TRUE(vxsim::pushChunk({channel}, 1, pushed));
    ASSERT_TRUE(vxsim::pushChunk({channel}, 1, pushed));
    ASSERT_TRUE(streamRecorder.waitFor(2));
    streamRecorder.detach();  // waits for a call in flight, so the counts below are final
    pushRecorder.detach();
    const double calls = static_cast<double>(streamRecorder.count() + pushRecorder.count());
    EXPECT_EQ(total(), calls);
    EXPECT_EQ(static_cast<double>(vxsim::chunksDelivered(streamed) + vxsim::chunksDelivered(pushed)), calls);
    vx_eeg_manager_free(streamed);
    vx_eeg_manager_free(pushed);
    EXPECT_EQ(total(), calls) << "after the free";
    EXPECT_EQ(vxsim::chunksDelivered(streamed), 0U);
    vxsim::reset();
    EXPECT_EQ(total(), 0.0) << "after reset";
}

}  // namespace

namespace {

// push_waits 0: the push returns once its delivery has read the callback; the
// call comes later, after a removal that does not wait and a free, and reset
// waits for it.
TEST_F(Push, APushThatDoesNotWaitDeliversAfterItReturnsAndResetWaitsForIt) {
    ASSERT_TRUE(vxsim::set("push_waits", 0.0));
    ASSERT_TRUE(vxsim::set("chunk_removal_waits", 0.0));
    ASSERT_TRUE(vxsim::set("chunk_delivery_delay_ms", 200.0));
    VxEegManager* manager = vx_eeg_manager_new();
    static std::atomic<int> calls{0};
    calls = 0;
    vx_eeg_manager_set_callback_chunk(
        manager, [](const void* const*, std::uint64_t, void*) { calls.fetch_add(1); }, nullptr);
    vxsim::PushChannel channel;
    channel.bytes.assign(8, 0);

    ASSERT_TRUE(vxsim::pushChunk({channel}, 1, manager));
    EXPECT_EQ(calls.load(), 0) << "the push returned before its delivery";
    vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
    vx_eeg_manager_free(manager);
    EXPECT_FALSE(vxsim::pushChunk({channel}, 1, manager)) << "a freed manager takes no push";
    vxsim::reset();
    EXPECT_EQ(calls.load(), 1) << "the delivery read before the removal still called, and reset waited for it";
}

}  // namespace
