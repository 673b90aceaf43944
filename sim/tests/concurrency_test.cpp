// The promises the gateway relies on, under load: once the chunk callback is
// replaced no call of the old one runs or starts; a callback may call back
// into the SDK, even remove itself or free its manager; pushes and the stream
// share the callback safely. Run alone under ThreadSanitizer (label
// "concurrency"): the contexts below are plain memory, so any call that
// outlives its removal is a reported race or use after free.
#include <algorithm>
#include <atomic>

#include "sim_test_support.h"

namespace {

using simtest::eventually;
using simtest::SimTest;
using std::chrono::milliseconds;

// Plain, unsynchronised state that only the callback writes while registered.
struct Context {
    Context(VxEegManager* watched, std::atomic<bool>* removedFlag, std::atomic<int>* lateCallCount)
        : manager(watched), removed(removedFlag), lateCalls(lateCallCount) {}

    VxEegManager* manager = nullptr;
    std::uint64_t calls = 0;
    std::uint64_t samples = 0;
    std::uint64_t typeSum = 0;
    std::atomic<bool>* removed = nullptr;
    std::atomic<int>* lateCalls = nullptr;

    static void onChunk(const void* const* channels, std::uint64_t samples, void* user) {
        auto* self = static_cast<Context*>(user);
        if (self->removed->load()) {
            self->lateCalls->fetch_add(1);
        }
        const std::uint8_t* types = nullptr;
        std::uint64_t count = 0;
        vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &count);
        for (std::uint64_t c = 0; c < count; ++c) {
            self->typeSum += types[c];
            if (channels[c] != nullptr && types[c] == VX_CHANNEL_UINT64) {
                std::uint64_t last = 0;
                std::memcpy(&last, static_cast<const unsigned char*>(channels[c]) + (samples - 1) * 8, 8);
                self->typeSum += last & 1;
            }
        }
        ++self->calls;
        self->samples += samples;
    }
};

using ConcurrencyCallbackRemoval = SimTest;

// A callback that is known to be running when the removal starts: the
// removal must wait for it, and nothing may touch the context afterwards.
// The flags live outside the context, so a late call is counted even when
// the context is already gone.
std::atomic<bool> gSlowRemoved{false};
std::atomic<int> gSlowLateCalls{0};

struct SlowContext {
    std::atomic<bool> entered{false};
    std::uint64_t touched = 0;  // plain memory

    static void onChunk(const void* const*, std::uint64_t, void* user) {
        auto* self = static_cast<SlowContext*>(user);
        self->entered = true;
        std::this_thread::sleep_for(milliseconds(4));
        if (gSlowRemoved.load()) {
            gSlowLateCalls.fetch_add(1);
            return;
        }
        ++self->touched;
    }
};

TEST_F(ConcurrencyCallbackRemoval, RemovalWaitsForTheCallInFlight) {
    VxEegManager* manager = connectModel(3);
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 0), 0);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    gSlowLateCalls = 0;
    for (int round = 0; round < 20; ++round) {
        gSlowRemoved = false;
        auto* context = new SlowContext;
        vx_eeg_manager_set_callback_chunk(manager, &SlowContext::onChunk, context);
        ASSERT_TRUE(eventually([context] { return context->entered.load(); }));
        vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);  // the call is still sleeping
        gSlowRemoved = true;
        context->touched = 0;  // a racing callback is a TSan report,
        delete context;        // a late one a use after free
    }
    std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(gSlowLateCalls.load(), 0);
}

TEST_F(ConcurrencyCallbackRemoval, NoCallRunsOrStartsOnceRemovalReturns) {
    VxEegManager* manager = connectModel(3);
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 0), 0);  // 16 kHz, 320 packets/s
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) != 0; }));
    std::atomic<int> lateCalls{0};
    for (int round = 0; round < 40; ++round) {
        std::atomic<bool> removed{false};
        auto* context = new Context(manager, &removed, &lateCalls);
        const std::uint64_t before = vxsim::chunksDelivered(manager);
        vx_eeg_manager_set_callback_chunk(manager, &Context::onChunk, context);
        ASSERT_TRUE(eventually([&] { return vxsim::chunksDelivered(manager) >= before + 2; }));
        vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
        removed = true;
        context->calls = 0;  // plain writes: a racing callback is a TSan report
        delete context;      // and a late one a use after free
    }
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST_F(ConcurrencyCallbackRemoval, ReplacingTheCallbackHandsOverWithoutOverlap) {
    VxEegManager* manager = connectModel(3);
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 0), 0);
    std::atomic<int> lateCalls{0};
    std::atomic<bool> firstRemoved{false};
    std::atomic<bool> never{false};
    auto first = std::make_unique<Context>(manager, &firstRemoved, &lateCalls);
    Context second(manager, &never, &lateCalls);
    vx_eeg_manager_set_callback_chunk(manager, &Context::onChunk, first.get());
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return vxsim::chunksDelivered(manager) >= 5; }));
    vx_eeg_manager_set_callback_chunk(manager, &Context::onChunk, &second);
    firstRemoved = true;
    const std::uint64_t firstCalls = first->calls;
    first.reset();
    ASSERT_TRUE(eventually([&] { return vxsim::chunksDelivered(manager) >= firstCalls + 10; }));
    vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
    EXPECT_GT(second.calls, 0U);
    EXPECT_EQ(lateCalls.load(), 0);
}

// An SDK that does not keep the promise: the removal returns while the old
// call still runs, and only that call; later packets go to the new callback.
TEST_F(ConcurrencyCallbackRemoval, ARemovalThatDoesNotWaitReturnsWhileTheOldCallRuns) {
    ASSERT_TRUE(vxsim::set("chunk_removal_waits", 0.0));
    VxEegManager* manager = connectModel(0);
    struct Blocking {
        std::atomic<int> calls{0};
        std::atomic<bool> release{false};
        std::atomic<bool> returned{false};
        static void onChunk(const void* const*, std::uint64_t, void* user) {
            auto* self = static_cast<Blocking*>(user);
            self->calls.fetch_add(1);
            // Bounded: a removal that waits after all fails the test rather than hanging it.
            eventually([self] { return self->release.load(); }, milliseconds(5000));
            self->returned = true;
        }
    } blocking;
    simtest::Recorder next(manager);
    // Whatever fails below, every call ends before the callbacks' records go.
    struct Release {
        Blocking& blocking;
        ~Release() {
            blocking.release = true;
            vxsim::reset();
        }
    } release{blocking};
    vx_eeg_manager_set_callback_chunk(manager, &Blocking::onChunk, &blocking);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return blocking.calls.load() == 1; }));
    vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
    EXPECT_FALSE(blocking.returned.load()) << "the removal waited for the call in flight";
    blocking.release = true;
    ASSERT_TRUE(eventually([&] { return blocking.returned.load(); }));
    next.attach();
    ASSERT_TRUE(next.waitFor(2));
    next.detach();
    EXPECT_EQ(blocking.calls.load(), 1);
}

// A push whose delivery read the callback just before the removal, made after
// it: with the promise kept the removal waits for it; without, the old
// callback is called after the removal and the free have returned, and its
// SDK call meets a stale handle (the push thread keeps what it touches alive).
TEST_F(ConcurrencyCallbackRemoval, ADelayedDeliveryCallsTheCallbackItReadBeforeTheRemoval) {
    struct Late {
        VxEegManager* manager = nullptr;
        std::atomic<bool> removalReturned{false};
        std::atomic<bool> calledAfterRemoval{false};
        std::atomic<int> calls{0};
        std::atomic<int> typeStatus{-1};
        static void onChunk(const void* const*, std::uint64_t, void* user) {
            auto* self = static_cast<Late*>(user);
            self->calledAfterRemoval = self->removalReturned.load();
            const std::uint8_t* types = nullptr;
            std::uint64_t count = 0;
            self->typeStatus = vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &count);
            self->calls.fetch_add(1);
        }
    };
    struct Mode {
        double removalWaits;
        bool calledAfterRemoval;
        int typeStatus;
        double staleCalls;
    };
    vxsim::PushChannel channel;
    channel.bytes.resize(8);
    for (const Mode mode : {Mode{1, false, 0, 0}, Mode{0, true, 3, 1}}) {
        SCOPED_TRACE(mode.removalWaits != 0 ? "removal waits" : "removal does not wait");
        SetUp();
        ASSERT_TRUE(vxsim::set("chunk_removal_waits", mode.removalWaits));
        // Long enough that the removal and the free land inside it on a loaded machine.
        ASSERT_TRUE(vxsim::set("chunk_delivery_delay_ms", 250.0));
        VxEegManager* manager = vx_eeg_manager_new();
        Late late;
        late.manager = manager;
        vx_eeg_manager_set_callback_chunk(manager, &Late::onChunk, &late);
        bool pushed = false;
        std::thread pusher([&] { pushed = vxsim::pushChunk({channel}, 1, manager); });
        // The type query reports the pushed channel from the moment the delivery has read the callback.
        const bool inFlight = eventually([manager] {
            const std::uint8_t* types = nullptr;
            std::uint64_t count = 0;
            vx_eeg_manager_get_stream_channel_data_types(manager, &types, &count);
            return count == 1;
        });
        vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
        late.removalReturned = true;
        vx_eeg_manager_free(manager);
        pusher.join();
        EXPECT_TRUE(inFlight);
        EXPECT_TRUE(pushed);
        EXPECT_EQ(late.calls.load(), 1);
        EXPECT_EQ(late.calledAfterRemoval.load(), mode.calledAfterRemoval);
        EXPECT_EQ(late.typeStatus.load(), mode.typeStatus);
        vxsim::Value stale;
        ASSERT_TRUE(vxsim::get("stale_handle_calls", stale));
        EXPECT_EQ(std::get<double>(stale), mode.staleCalls);
    }
}

// A callback that removes itself must not deadlock and is not called again.
TEST_F(ConcurrencyCallbackRemoval, TheCallbackMayRemoveItself) {
    VxEegManager* manager = connectModel(3);
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 0), 0);
    struct SelfRemoving {
        VxEegManager* manager;
        std::atomic<int> calls{0};
        static void onChunk(const void* const*, std::uint64_t, void* user) {
            auto* self = static_cast<SelfRemoving*>(user);
            self->calls.fetch_add(1);
            vx_eeg_manager_set_callback_chunk(self->manager, nullptr, nullptr);
        }
    } selfRemoving{manager};
    vx_eeg_manager_set_callback_chunk(manager, &SelfRemoving::onChunk, &selfRemoving);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return selfRemoving.calls.load() >= 1; }));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(selfRemoving.calls.load(), 1);
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 1) << "the stream itself goes on";
}

// Channels switched on and off while packets flow: every packet's pointers
// match the types the callback is told, or ASan and TSan would object.
TEST_F(ConcurrencyCallbackRemoval, TypeQueriesMatchEachPacketWhileTheChannelSetChanges) {
    VxEegManager* manager = connectModel(3);
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 0), 0);
    std::atomic<bool> never{false};
    std::atomic<int> lateCalls{0};
    Context context(manager, &never, &lateCalls);
    vx_eeg_manager_set_callback_chunk(manager, &Context::onChunk, &context);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) != 0; }));
    for (int flip = 0; flip < 200; ++flip) {
        vx_eeg_manager_set_channel_enabled(manager, static_cast<std::uint16_t>(flip % 32), flip % 3 == 0 ? 1 : 0);
        if (flip % 50 == 0) {
            vxsim::set("has_gyro", flip % 100 == 0 ? 0.0 : 1.0);
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
    EXPECT_GT(context.calls, 50U);
}

using ConcurrencyTeardown = SimTest;

TEST_F(ConcurrencyTeardown, FreeWhileStreamingEndsEveryCallbackFirst) {
    std::atomic<int> lateCalls{0};
    for (int round = 0; round < 10; ++round) {
        VxEegManager* manager = connectModel(3);
        ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 0), 0);
        std::atomic<bool> freed{false};
        auto* context = new Context(manager, &freed, &lateCalls);
        vx_eeg_manager_set_callback_chunk(manager, &Context::onChunk, context);
        ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
        ASSERT_TRUE(eventually([&] { return vxsim::chunksDelivered(manager) >= 3; }));
        vx_eeg_manager_free(manager);
        freed = true;
        delete context;
    }
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST_F(ConcurrencyTeardown, TheCallbackMayFreeItsOwnManager) {
    VxEegManager* manager = connectModel(5);
    struct Freeing {
        VxEegManager* manager;
        std::atomic<int> calls{0};
        static void onChunk(const void* const*, std::uint64_t, void* user) {
            auto* self = static_cast<Freeing*>(user);
            if (self->calls.fetch_add(1) == 0) {
                vx_eeg_manager_free(self->manager);
            }
        }
    } freeing{manager};
    vx_eeg_manager_set_callback_chunk(manager, &Freeing::onChunk, &freeing);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return freeing.calls.load() >= 1; }));
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(freeing.calls.load(), 1);
    EXPECT_EQ(vxsim::latestManager(), nullptr);
}

TEST_F(ConcurrencyTeardown, ResetWhileStreamingAndConnecting) {
    for (int round = 0; round < 5; ++round) {
        VxEegManager* streaming = connectModel(3);
        ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(streaming, 0), 0);
        std::atomic<bool> never{false};
        std::atomic<int> lateCalls{0};
        Context context(streaming, &never, &lateCalls);
        vx_eeg_manager_set_callback_chunk(streaming, &Context::onChunk, &context);
        ASSERT_EQ(vx_eeg_manager_start_stream(streaming, nullptr, nullptr), 0);
        vxsim::set("connect_delay_ms", 30.0);
        ASSERT_EQ(vx_eeg_manager_connect(vx_eeg_manager_new(), simtest::deviceNameOfModel(0).c_str(), nullptr, nullptr),
                  0);
        ASSERT_TRUE(eventually([&] { return vxsim::chunksDelivered(streaming) >= 2; }));
        vxsim::reset();
        const std::uint64_t calls = context.calls;  // no callback after reset returned
        std::this_thread::sleep_for(milliseconds(20));
        EXPECT_EQ(context.calls, calls);
        SetUp();
    }
}

using ConcurrencyPush = SimTest;

// Pushed chunks and stream packets take turns on the one callback; during a
// push the type query answers with the pushed types.
TEST_F(ConcurrencyPush, PushesInterleaveWithTheStream) {
    VxEegManager* manager = connectModel(5);
    struct Seen {
        VxEegManager* manager;
        std::atomic<int> pushed{0};
        std::atomic<int> streamed{0};
        std::atomic<int> mismatched{0};
        static void onChunk(const void* const* channels, std::uint64_t samples, void* user) {
            auto* self = static_cast<Seen*>(user);
            const std::uint8_t* types = nullptr;
            std::uint64_t count = 0;
            vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &count);
            if (count == 1 && types[0] == VX_CHANNEL_FLOAT64) {
                double value = 0.0;
                std::memcpy(&value, channels[0], sizeof value);
                (value == 7.5 && samples == 1 ? self->pushed : self->mismatched).fetch_add(1);
            } else {
                (count == 15 ? self->streamed : self->mismatched).fetch_add(1);  // 8 EEG, 6 motion, counter
            }
        }
    } seen{manager};
    vx_eeg_manager_set_callback_chunk(manager, &Seen::onChunk, &seen);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    vxsim::PushChannel channel;
    channel.type_code = VX_CHANNEL_FLOAT64;
    const double value = 7.5;
    channel.bytes.resize(sizeof value);
    std::memcpy(channel.bytes.data(), &value, sizeof value);
    std::vector<std::thread> pushers;
    for (int t = 0; t < 4; ++t) {
        pushers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                EXPECT_TRUE(vxsim::pushChunk({channel}, 1, manager));
            }
        });
    }
    for (std::thread& pusher : pushers) {
        pusher.join();
    }
    ASSERT_TRUE(eventually([&] { return seen.streamed.load() >= 3; }));
    vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
    EXPECT_EQ(seen.pushed.load(), 100);
    EXPECT_EQ(seen.mismatched.load(), 0);
    EXPECT_FALSE(vxsim::pushChunk({channel}, 1, manager)) << "no callback, nothing delivered";
}

// The type query sleeps with no SDK lock held, so a callback that calls it
// stays in flight for the delay while other threads use the SDK.
TEST_F(ConcurrencyPush, TheTypeQueryDelayKeepsTheCallbackInFlightWithNoLockHeld) {
    const milliseconds delay(300);
    ASSERT_TRUE(vxsim::set("channel_types_delay_ms", static_cast<double>(delay.count())));
    VxEegManager* manager = vx_eeg_manager_new();
    struct Querying {
        VxEegManager* manager;
        std::atomic<bool> returned{false};
        std::atomic<int> status{-1};
        std::atomic<std::uint64_t> count{0};
        std::atomic<simtest::Clock::rep> took{0};
        static void onChunk(const void* const*, std::uint64_t, void* user) {
            auto* self = static_cast<Querying*>(user);
            const std::uint8_t* types = nullptr;
            std::uint64_t count = 0;
            const auto start = simtest::Clock::now();
            self->status = vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &count);
            self->took = (simtest::Clock::now() - start).count();
            self->count = count;
            self->returned = true;
        }
    } querying{manager};
    vx_eeg_manager_set_callback_chunk(manager, &Querying::onChunk, &querying);
    vxsim::PushChannel channel;
    channel.bytes.resize(8);
    bool pushed = false;
    std::thread pusher([&] { pushed = vxsim::pushChunk({channel, channel}, 1, manager); });
    // The call is logged before it sleeps.
    const bool asleep = eventually([] {
        const std::vector<std::string> calls = vxsim::peekCalls();
        return std::find(calls.begin(), calls.end(), "vx_eeg_manager_get_stream_channel_data_types") != calls.end();
    });
    vxsim::forceConnected(manager, true);
    const bool answered = vx_eeg_manager_is_connected(manager) == 1 && vxsim::set("battery_level", 50.0);
    const bool stillInFlight = !querying.returned.load();
    pusher.join();
    EXPECT_TRUE(asleep);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(stillInFlight) << "another thread's SDK calls waited for the sleeping query";
    EXPECT_TRUE(pushed);
    EXPECT_GE(simtest::Clock::duration(querying.took.load()), delay);
    EXPECT_EQ(querying.status.load(), 0);
    EXPECT_EQ(querying.count.load(), 2U) << "after the sleep it answers with the pushed channels";
}

}  // namespace
