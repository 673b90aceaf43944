#include "chunk_callback_slot.h"

namespace vxsim::detail {

void ChunkCallbackSlot::set(vx_chunk_callback callback, void* userData) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = callback;
        userData_ = userData;
        if (deliveringThread_ == std::this_thread::get_id()) {
            return;
        }
    }
    // A delivery that read the old callback holds deliveryMutex_ until the
    // call has returned; one that starts later reads the new callback.
    std::lock_guard<std::mutex> wait(deliveryMutex_);
}

bool ChunkCallbackSlot::deliver(const std::shared_ptr<const ChannelLayout>& layout, const void* const* channels,
                                std::uint64_t samplesPerChannel) {
    std::lock_guard<std::mutex> delivery(deliveryMutex_);
    vx_chunk_callback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
        userData = userData_;
        if (callback == nullptr) {
            return false;
        }
        delivering_ = layout;
        deliveringThread_ = std::this_thread::get_id();
    }
    try {
        callback(channels, samplesPerChannel, userData);
    } catch (...) {
        // The callback is C; whatever escapes it stops at the SDK's edge.
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delivering_.reset();
        deliveringThread_ = std::thread::id();
    }
    delivered_.fetch_add(1, std::memory_order_relaxed);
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
