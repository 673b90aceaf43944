#include "stream/stream_tap.h"

#include <utility>

#include "stream/marker_text.h"

void StreamTap::open(std::uint64_t maxChunks, bool takeMarkers) {
    const std::lock_guard<std::mutex> lock(mutex_);
    chunks_.clear();
    markers_.clear();
    droppedChunks_ = 0;
    maxChunks_ = maxChunks < 1 ? 1 : maxChunks;
    takeMarkers_ = takeMarkers;
    open_.store(true, std::memory_order_release);
}

void StreamTap::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_.store(false, std::memory_order_release);
    }
    ready_.notify_all();
}

void StreamTap::offerChunk(const DataChunk& chunk, bool counterLast) {
    if (!isOpen()) {
        return;
    }
    TappedChunk copy{chunk, counterLast};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!open_.load(std::memory_order_relaxed)) {
            return;
        }
        if (chunks_.size() >= maxChunks_) {
            chunks_.pop_front();
            ++droppedChunks_;
        }
        chunks_.push_back(std::move(copy));
    }
    ready_.notify_one();
}

void StreamTap::offerMarker(const std::string& text, double hostTimeS) {
    if (!isOpen()) {
        return;
    }
    TappedMarker marker{boundedUtf8(text.c_str(), kMaxMarkerTextBytes), hostTimeS};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!open_.load(std::memory_order_relaxed) || !takeMarkers_) {
            return;
        }
        markers_.push_back(std::move(marker));
    }
    ready_.notify_one();
}

TapCollection StreamTap::take(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, timeout,
                    [&] { return !open_.load(std::memory_order_relaxed) || !chunks_.empty() || !markers_.empty(); });
    TapCollection taken;
    taken.open = open_.load(std::memory_order_relaxed);
    taken.chunks.assign(std::make_move_iterator(chunks_.begin()), std::make_move_iterator(chunks_.end()));
    chunks_.clear();
    taken.markers.swap(markers_);
    taken.droppedChunks = droppedChunks_;
    droppedChunks_ = 0;
    return taken;
}
