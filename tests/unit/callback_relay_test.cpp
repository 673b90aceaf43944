// The callback relay on its own, loaded as the gateway loads it: what it
// forwards, what it drops, and that a detach waits out a call inside.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "callback_relay/vx_callback_relay.h"

namespace {

struct Relay {
    vx_relay_attach_fn attach;
    vx_relay_detach_fn detach;
    vx_relay_counts_fn counts;
    vx_connect_callback connectResult;
    vx_disconnect_callback disconnect;
    vx_chunk_callback chunk;
};

template <typename Function>
Function symbol(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

// The relay is one per process, so the tests look at what their own calls
// change in its counts.
Relay loadRelay() {
    void* library = dlopen(VX_CALLBACK_RELAY_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        ADD_FAILURE() << dlerror();
        return {};
    }
    return {symbol<vx_relay_attach_fn>(library, "vx_relay_attach"),
            symbol<vx_relay_detach_fn>(library, "vx_relay_detach"),
            symbol<vx_relay_counts_fn>(library, "vx_relay_counts"),
            symbol<vx_connect_callback>(library, "vx_relay_connect_result"),
            symbol<vx_disconnect_callback>(library, "vx_relay_disconnect"),
            symbol<vx_chunk_callback>(library, "vx_relay_chunk")};
}

// What the targets saw, for one test at a time.
struct Seen {
    std::vector<std::uintptr_t> connectTokens;
    std::vector<vx_bool> connectFlags;
    std::vector<std::uintptr_t> disconnectTokens;
    std::vector<std::uintptr_t> chunkTokens;
    std::vector<std::uint64_t> chunkSamples;
};
Seen seen;

// A chunk target that holds the call until released.
std::mutex holdMutex;
std::condition_variable holdChanged;
bool holding = false;
bool entered = false;

std::uintptr_t tokenOf(void* user) { return reinterpret_cast<std::uintptr_t>(user); }

extern "C" void recordConnect(vx_bool connected, void* user) {
    seen.connectTokens.push_back(tokenOf(user));
    seen.connectFlags.push_back(connected);
}
extern "C" void recordDisconnect(void* user) { seen.disconnectTokens.push_back(tokenOf(user)); }
extern "C" void recordChunk(const void* const*, std::uint64_t samples, void* user) {
    seen.chunkTokens.push_back(tokenOf(user));
    seen.chunkSamples.push_back(samples);
}
extern "C" void holdChunk(const void* const*, std::uint64_t, void*) {
    std::unique_lock<std::mutex> lock(holdMutex);
    entered = true;
    holdChanged.notify_all();
    holdChanged.wait(lock, [] { return !holding; });
}

constexpr VxRelayTargets kRecording{&recordConnect, &recordDisconnect, &recordChunk};

TEST(CallbackRelay, ForwardsEachCallToItsGenerationWithTheTokenAlone) {
    seen = {};
    const Relay relay = loadRelay();
    const VxRelayCounts before = relay.counts();
    const std::uint32_t first = relay.attach(&kRecording);
    const std::uint32_t second = relay.attach(&kRecording);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);

    relay.connectResult(1, vx_relay_user_data(first, 7));
    relay.disconnect(vx_relay_user_data(second, 8));
    relay.chunk(nullptr, 25, vx_relay_user_data(first, 9));
    EXPECT_EQ(seen.connectTokens, std::vector<std::uintptr_t>{7});
    EXPECT_EQ(seen.connectFlags, std::vector<vx_bool>{1});
    EXPECT_EQ(seen.disconnectTokens, std::vector<std::uintptr_t>{8});
    EXPECT_EQ(seen.chunkTokens, std::vector<std::uintptr_t>{9});
    EXPECT_EQ(seen.chunkSamples, std::vector<std::uint64_t>{25});
    const VxRelayCounts counts = relay.counts();
    EXPECT_EQ(counts.forwarded_calls - before.forwarded_calls, 3u);
    EXPECT_EQ(counts.dropped_calls - before.dropped_calls, 0u);
    EXPECT_EQ(counts.attached - before.attached, 2u);
    relay.detach(first);
    relay.detach(second);
}

TEST(CallbackRelay, DropsAndCountsCallsForNoAttachedGateway) {
    seen = {};
    const Relay relay = loadRelay();
    const VxRelayCounts before = relay.counts();
    const std::uint32_t gone = relay.attach(&kRecording);
    relay.detach(gone);
    const std::uint32_t current = relay.attach(&kRecording);
    EXPECT_GT(current, gone) << "a generation is never reused";

    relay.connectResult(1, vx_relay_user_data(gone, 1));  // the unloaded gateway's
    relay.chunk(nullptr, 1, vx_relay_user_data(gone, 1));
    relay.disconnect(reinterpret_cast<void*>(std::uintptr_t{5}));  // no generation at all
    relay.chunk(nullptr, 1, vx_relay_user_data(current + 1, 1));   // one never handed out
    EXPECT_TRUE(seen.connectTokens.empty());
    EXPECT_TRUE(seen.chunkTokens.empty());
    EXPECT_TRUE(seen.disconnectTokens.empty());
    EXPECT_EQ(relay.counts().dropped_calls - before.dropped_calls, 4u);
    EXPECT_EQ(relay.counts().forwarded_calls - before.forwarded_calls, 0u);
    relay.detach(current);
}

TEST(CallbackRelay, DetachReturnsOnlyOnceTheCallInsideHasLeft) {
    const Relay relay = loadRelay();
    const VxRelayCounts before = relay.counts();
    const VxRelayTargets holdingTargets{&recordConnect, &recordDisconnect, &holdChunk};
    const std::uint32_t generation = relay.attach(&holdingTargets);
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        holding = true;
        entered = false;
    }
    std::thread sdkThread([&] { relay.chunk(nullptr, 1, vx_relay_user_data(generation, 1)); });
    {
        std::unique_lock<std::mutex> lock(holdMutex);
        holdChanged.wait(lock, [] { return entered; });
    }
    EXPECT_EQ(relay.counts().calls_inside - before.calls_inside, 1u);
    std::future<void> detached = std::async(std::launch::async, [&] { relay.detach(generation); });
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "detach must wait while the gateway's code runs";
    relay.chunk(nullptr, 1, vx_relay_user_data(generation, 1));
    EXPECT_EQ(relay.counts().dropped_calls - before.dropped_calls, 1u)
        << "a call after the detach began is dropped at once";
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        holding = false;
    }
    holdChanged.notify_all();
    EXPECT_EQ(detached.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    sdkThread.join();
    EXPECT_EQ(relay.counts().calls_inside, before.calls_inside);
    EXPECT_EQ(relay.counts().attached, before.attached);
}

TEST(CallbackRelay, RefusesIncompleteTargetsAndMoreGatewaysThanItHolds) {
    const Relay relay = loadRelay();
    const VxRelayTargets incomplete{&recordConnect, nullptr, &recordChunk};
    EXPECT_EQ(relay.attach(&incomplete), 0u);
    EXPECT_EQ(relay.attach(nullptr), 0u);
    std::vector<std::uint32_t> generations;
    for (std::uint32_t generation = relay.attach(&kRecording); generation != 0;
         generation = relay.attach(&kRecording)) {
        generations.push_back(generation);
        ASSERT_LT(generations.size(), 100u) << "the relay holds a bounded number of gateways";
    }
    EXPECT_GE(generations.size(), 2u);
    relay.detach(generations.front());
    const std::uint32_t again = relay.attach(&kRecording);
    EXPECT_NE(again, 0u) << "a detach frees its slot";
    relay.detach(again);
    for (std::size_t k = 1; k < generations.size(); ++k) {
        relay.detach(generations[k]);
    }
}

}  // namespace
