// The chunk callback of one manager and the promise kept around it: once
// set() returns, no call of the callback it replaced is running or will
// start. Deliveries are serialised, and the callback never runs while a lock
// of this slot that an SDK function takes is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "channel_layout.h"
#include "vxcore.h"

namespace vxsim::detail {

class ChunkCallbackSlot {
public:
    // Any thread. Waits for a call in flight on another thread; called from
    // inside the callback itself it returns at once (the running call is the
    // caller's own, and no further call of the old callback starts).
    void set(vx_chunk_callback callback, void* userData);

    // Calls the registered callback once with `channels` (one pointer per
    // channel of `layout`) and waits for it. The type query answers with
    // `layout` while the call runs. False when no callback is registered.
    bool deliver(const std::shared_ptr<const ChannelLayout>& layout, const void* const* channels,
                 std::uint64_t samplesPerChannel);

    // The layout of the delivery in flight, or null.
    std::shared_ptr<const ChannelLayout> deliveringLayout() const;
    bool registered() const;
    std::uint64_t delivered() const { return delivered_.load(std::memory_order_relaxed); }

private:
    // Held for the whole of one delivery; set() takes it only to wait, with
    // nothing else held, so no lock order arises.
    std::mutex deliveryMutex_;
    mutable std::mutex mutex_;  // guards the four fields below; never held across the callback
    vx_chunk_callback callback_ = nullptr;
    void* userData_ = nullptr;
    std::shared_ptr<const ChannelLayout> delivering_;
    std::thread::id deliveringThread_;
    std::atomic<std::uint64_t> delivered_{0};
};

}  // namespace vxsim::detail
