#include "chunk_callback_slot.h"

#include "world.h"

namespace vxsim::detail {

void ChunkCallbackSlot::set(vx_chunk_callback callback, void* userData, bool waitForCallInFlight) {
    std::unique_lock<std::mutex> lock(mutex_);
    callback_ = callback;
    userData_ = userData;
    if (!waitForCallInFlight || deliveringThread_ == std::this_thread::get_id()) {
        return;
    }
    // Only the delivery in flight now can have read the old callback; any
    // later one reads the new callback, so waiting for it alone cannot starve.
    const std::uint64_t readTheOld = started_;
    idle_.wait(lock, [this, readTheOld] { return finished_ >= readTheOld; });
}

bool ChunkCallbackSlot::deliver(const std::shared_ptr<const ChannelLayout>& layout, const void* const* channels,
                                std::uint64_t samplesPerChannel, std::chrono::milliseconds delay,
                                std::promise<bool>* afterRead) {
    std::unique_lock<std::mutex> lock(mutex_);
    // One delivery at a time, so the callback is never entered twice at once,
    // even when a removal that did not wait let a late call run on.
    idle_.wait(lock, [this] { return started_ == finished_; });
    const vx_chunk_callback callback = callback_;
    void* const userData = userData_;
    if (callback == nullptr) {
        lock.unlock();
        if (afterRead != nullptr) {
            afterRead->set_value(false);
        }
        return false;
    }
    ++started_;
    delivering_ = layout;
    deliveringThread_ = std::this_thread::get_id();
    lock.unlock();
    if (afterRead != nullptr) {
        afterRead->set_value(true);
    }

    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
    try {
        callback(channels, samplesPerChannel, userData);
    } catch (...) {
        // The callback is C; whatever escapes it stops at the SDK's edge.
    }

    lock.lock();
    delivering_.reset();
    deliveringThread_ = std::thread::id();
    // Counted before the delivery ends, so a removal that waited for it sees it counted.
    delivered_.fetch_add(1, std::memory_order_relaxed);
    world().noteChunkDelivered();
    ++finished_;
    lock.unlock();
    idle_.notify_all();
    return true;
}

std::shared_ptr<const ChannelLayout> ChunkCallbackSlot::deliveringLayout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivering_;
}

bool ChunkCallbackSlot::registered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callback_ != nullptr;
}

}  // namespace vxsim::detail
