// The chunk callback of one manager and the promise kept around it: once
// set() returns, no call of the callback it replaced is running or will
// start, unless the caller asked set() not to wait (a modelled SDK that does
// not keep that promise). Deliveries are serialised, and no lock of this slot
// is held while a delivery is delayed or the callback runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "channel_layout.h"
#include "vxcore.h"

namespace vxsim::detail {

class ChunkCallbackSlot {
public:
    // Any thread. With `waitForCallInFlight`, waits for a delivery in flight
    // on another thread (one that has read the old callback, whether it is
    // still delayed or already calling); called from inside the callback
    // itself it returns at once (the running call is the caller's own, and no
    // further call of the old callback starts). Without, it returns at once
    // and a delivery that has read the old callback still makes its call.
    void set(vx_chunk_callback callback, void* userData, bool waitForCallInFlight);

    // Reads the registered callback, waits `delay`, then calls it once with
    // `channels` (one pointer per channel of `layout`) and waits for it. The
    // type query answers with `layout` from the read until the call has
    // returned. False when no callback is registered. `afterRead`, when set,
    // learns right after the read whether a callback was registered (the
    // delivery is in flight from then on when it was).
    bool deliver(const std::shared_ptr<const ChannelLayout>& layout, const void* const* channels,
                 std::uint64_t samplesPerChannel, std::chrono::milliseconds delay,
                 std::promise<bool>* afterRead = nullptr);

    // The layout of the delivery in flight, or null.
    std::shared_ptr<const ChannelLayout> deliveringLayout() const;
    bool registered() const;
    std::uint64_t delivered() const { return delivered_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;      // guards the fields below; never held across the delay or the callback
    std::condition_variable idle_;  // a delivery has ended
    vx_chunk_callback callback_ = nullptr;
    void* userData_ = nullptr;
    // Deliveries that have read the callback, and those of them that have
    // ended; they differ by one while a delivery is in flight.
    std::uint64_t started_ = 0;
    std::uint64_t finished_ = 0;
    std::shared_ptr<const ChannelLayout> delivering_;
    std::thread::id deliveringThread_;
    std::atomic<std::uint64_t> delivered_{0};
};

}  // namespace vxsim::detail
