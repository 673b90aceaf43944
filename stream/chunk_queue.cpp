#include "stream/chunk_queue.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace {

using SteadyClock = std::chrono::steady_clock;

// now + timeoutMs, saturating at the clock's largest time point.
SteadyClock::time_point deadlineAfter(std::int32_t timeoutMs) {
    const SteadyClock::time_point now = SteadyClock::now();
    const auto wait = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::milliseconds(timeoutMs));
    if (SteadyClock::time_point::max() - now < wait) {
        return SteadyClock::time_point::max();
    }
    return now + wait;
}

void* tokenPointer(std::uintptr_t token) { return reinterpret_cast<void*>(token); }

}  // namespace

// ---- IntakePass ----

IntakePass::IntakePass(IntakePass&& other) noexcept : queue_(other.queue_), manager_(other.manager_) {
    other.queue_ = nullptr;
}

IntakePass::~IntakePass() {
    if (queue_ != nullptr) {
        try {
            queue_->leave(nullptr, false);
        } catch (...) {
            // Only the lock can fail; a destructor must not throw.
        }
    }
}

void IntakePass::deliver(DataChunk chunk) {
    if (queue_ != nullptr) {
        ChunkQueue* queue = std::exchange(queue_, nullptr);
        queue->leave(&chunk, false);
    }
}

void IntakePass::drop() {
    if (queue_ != nullptr) {
        ChunkQueue* queue = std::exchange(queue_, nullptr);
        queue->leave(nullptr, true);
    }
}

// ---- the queue ----

void ChunkQueue::dropOldestBeyond(std::uint64_t keep) {
    while (chunks.size() > keep) {
        chunks.pop_front();
        ++droppedChunks;
    }
}

void ChunkQueue::appendLocked(DataChunk& chunk) {
    dropOldestBeyond(maxBufferChunks - 1);
    chunks.push_back(std::move(chunk));
    highWater = std::max<std::uint64_t>(highWater, chunks.size());
}

void ChunkQueue::pushChunk(DataChunk chunk) {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        appendLocked(chunk);
    }
    queueReady.notify_all();
}

void ChunkQueue::setMaxBufferChunks(std::uint64_t bound) {
    std::lock_guard<std::mutex> lock(queueMutex);
    maxBufferChunks = bound;
    dropOldestBeyond(bound);
}

std::uint64_t ChunkQueue::drainChunks(bool resetDropped) {
    std::lock_guard<std::mutex> lock(queueMutex);
    const std::uint64_t count = chunks.size();
    chunks.clear();  // allocates nothing, so only the lock can fail here
    if (resetDropped) {
        droppedChunks = 0;
    }
    return count;
}

std::uint64_t ChunkQueue::restartForStream(std::uint64_t bound) {
    std::lock_guard<std::mutex> lock(queueMutex);
    const std::uint64_t discarded = chunks.size();
    chunks.clear();
    maxBufferChunks = bound;
    highWater = 0;
    if (intakeToken == 0) {
        droppedChunks = 0;
    }
    droppedChunks += discarded;
    return discarded;
}

ChunkCollection ChunkQueue::takeChunks(std::int32_t timeoutMs, bool drain) {
    ChunkCollection collection;
    std::unique_lock<std::mutex> lock(queueMutex);
    if (chunks.empty() && timeoutMs > 0) {
        queueReady.wait_until(lock, deadlineAfter(timeoutMs), [&] { return !chunks.empty() || !chunkCanComeLocked(); });
    }
    if (!chunks.empty()) {
        collection.available = true;
        if (drain) {
            // One matrix holds one channel count: a chunk of another count,
            // and all after it, wait for the next read instead of being lost.
            const std::uint64_t channels = chunks.front().channelCount;
            const auto end = std::find_if(chunks.begin(), chunks.end(), [channels](const DataChunk& chunk) {
                return chunk.channelCount != channels;
            });
            // Reserved first: should it fail, nothing has left the queue.
            collection.chunks.reserve(static_cast<std::size_t>(std::distance(chunks.begin(), end)));
            std::move(chunks.begin(), end, std::back_inserter(collection.chunks));
            chunks.erase(chunks.begin(), end);
        } else {
            collection.chunks.push_back(chunks.back());
        }
    }
    collection.droppedChunks = droppedChunks;
    droppedChunks = 0;
    return collection;
}

// ---- the intake ----

void* ChunkQueue::openIntake(VxEegManager* manager) {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (intakeToken == 0 || intakeManager != manager) {
        intakeToken = ++lastToken;
        intakeManager = manager;
    }
    return tokenPointer(intakeToken);
}

void ChunkQueue::closeIntake() {
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        intakeToken = 0;
        intakeManager = nullptr;
        intakeIdle.wait(lock, [this] { return callsInside == 0; });
    }
    queueReady.notify_all();
}

bool ChunkQueue::intakeOpen() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return intakeToken != 0;
}

IntakePass ChunkQueue::enter(void* token) {
    const auto value = reinterpret_cast<std::uintptr_t>(token);
    std::lock_guard<std::mutex> lock(queueMutex);
    if (value == 0 || value != intakeToken) {
        ++refusedCalls;
        return IntakePass(nullptr, nullptr);
    }
    ++callsInside;
    return IntakePass(this, intakeManager);
}

void ChunkQueue::leave(DataChunk* chunk, bool countAsDropped) {
    bool queued = false;
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        idle = --callsInside == 0;
        if (chunk != nullptr) {
            try {
                appendLocked(*chunk);
                queued = true;
            } catch (...) {
                ++droppedChunks;  // no room for it: the reader learns of it as a drop
            }
        } else if (countAsDropped) {
            ++droppedChunks;
        }
    }
    if (queued) {
        queueReady.notify_all();
    }
    if (idle) {
        intakeIdle.notify_all();
    }
}

// ---- the link-lost flag ----

void ChunkQueue::reportLinkLost() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        linkLost = true;
    }
    queueReady.notify_all();
}

void ChunkQueue::clearLinkLost() {
    std::lock_guard<std::mutex> lock(queueMutex);
    linkLost = false;
}

std::uint64_t ChunkQueue::highWaterMark() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return highWater;
}

ChunkQueueView ChunkQueue::view() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    ChunkQueueView view;
    view.chunks.assign(chunks.begin(), chunks.end());
    view.maxBufferChunks = maxBufferChunks;
    view.droppedChunks = droppedChunks;
    view.intakeOpen = intakeToken != 0;
    view.callsInside = callsInside;
    view.refusedCalls = refusedCalls;
    view.linkLost = linkLost;
    return view;
}
