// The bounded chunk queue between the SDK's delivery thread and MATLAB's
// thread, the intake that decides which deliveries may enter it, and the
// flag that says the device link is lost: everything a read waits on. When
// full, the oldest chunk is dropped and counted, so a slow reader loses old
// data, never new data, and learns how much.
//
// Threading: one mutex guards everything here; it is never held across an
// SDK or MATLAB call, nor together with another lock. Every operation that
// takes it is a member of ChunkQueue, so this header is the whole story.
// Which link the flag belongs to is the device link's business
// (device/device_link.h), which raises it only for the current link.
//
// Why an intake: the SDK calls the chunk callback on its own thread, and
// nothing promises that a call is over once the callback has been removed.
// The callback is therefore handed a token rather than the gateway state; it
// enters through the intake, which admits only the token of the stream now
// open and counts the calls inside. Closing the intake waits until no call
// is inside, so the manager can be freed and the queue drained afterwards
// with nothing of the old stream left to land in it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "stream/data_chunk.h"
#include "vxcore.h"

// The bound a stream starts with unless start_stream is told otherwise.
inline constexpr std::uint64_t kDefaultMaxBufferChunks = 256;

// What one read takes out of the queue.
struct ChunkCollection {
    bool available = false;
    std::uint64_t droppedChunks = 0;  // drops since the previous collection
    std::vector<DataChunk> chunks;    // oldest first, all of one channel count
};

// A copy of the queue's state, for tests and diagnostics.
struct ChunkQueueView {
    std::vector<DataChunk> chunks;
    std::uint64_t maxBufferChunks = 0;
    std::uint64_t droppedChunks = 0;
    bool intakeOpen = false;
    std::uint64_t callsInside = 0;
    std::uint64_t refusedCalls = 0;  // calls that came with a token no longer open
    bool linkLost = false;
};

class ChunkQueue;

// One chunk callback's stay inside the intake, on the SDK's thread. Ends with
// deliver() or drop(), or when it goes out of scope (nothing queued).
class IntakePass {
public:
    IntakePass(IntakePass&& other) noexcept;
    IntakePass& operator=(IntakePass&&) = delete;
    ~IntakePass();

    // Null when the intake refused the call: it must not touch the SDK.
    VxEegManager* manager() const { return manager_; }
    // Queues the chunk as pushChunk does and leaves, in one lock.
    void deliver(DataChunk chunk);
    // Counts a chunk that could not be built as dropped, and leaves.
    void drop();

private:
    friend class ChunkQueue;
    IntakePass(ChunkQueue* queue, VxEegManager* manager) : queue_(queue), manager_(manager) {}
    ChunkQueue* queue_;  // null once left, or when refused
    VxEegManager* manager_;
};

class ChunkQueue {
public:
    // ---- the queue ----

    // Producer side (the intake's deliver, and tests). Never blocks beyond the
    // lock and never refuses: at the bound it drops the oldest chunk (counted
    // in droppedChunks). Wakes all readers after unlocking. The chunk's
    // samples are moved in, never copied.
    void pushChunk(DataChunk chunk);

    // MATLAB's thread (start_stream). Sets the bound (at least 1) and drops the
    // oldest chunks beyond it at once, counting them. No notification.
    void setMaxBufferChunks(std::uint64_t bound);

    // MATLAB's thread. Empties the queue and returns how many chunks it held;
    // with resetDropped the dropped count starts again from 0.
    std::uint64_t drainChunks(bool resetDropped);

    // MATLAB's thread (start_stream), in one lock: sets the bound (at least 1)
    // and empties the queue. The chunks thrown away were never read, so they
    // count as dropped for the next read, never silently. With the intake
    // open (a second start, no stop between) they add to the drops not yet
    // reported; with it closed the count starts again from them. Returns how
    // many were thrown away.
    std::uint64_t restartForStream(std::uint64_t bound);

    // MATLAB's thread (read_chunk). Waits up to timeoutMs (none when <= 0)
    // while the queue is empty and a chunk can still come: the intake is open
    // and the link has not been reported lost. Then takes, with drain, the
    // chunks at the front that share the first one's channel count (the rest
    // stay for the next read), or without drain a copy of the newest chunk;
    // and the dropped count, which starts again from 0.
    ChunkCollection takeChunks(std::int32_t timeoutMs, bool drain);

    // ---- the intake ----

    // MATLAB's thread (start_stream), before the callback is registered. Opens
    // the intake for `manager` and returns the token to register the callback
    // with; when it is already open for that manager its token stays.
    void* openIntake(VxEegManager* manager);

    // MATLAB's thread (stop_stream, teardown), after the callback has been
    // removed. Refuses every later call and waits until no call is inside.
    // Wakes the readers, since no chunk can come any more.
    void closeIntake();

    // MATLAB's thread: whether a stream's callback is registered (opened and
    // not closed since), whatever the device reports.
    bool intakeOpen() const;

    // SDK's thread, first thing in the chunk callback. Admits the call when
    // `token` is the open one; a refused call is only counted.
    IntakePass enter(void* token);

    // ---- the link-lost flag ----

    // SDK's thread (the disconnect callback, for the current link only): the
    // device reported its link lost, so no chunk will come. Wakes the readers.
    void reportLinkLost();
    // MATLAB's thread (the device link, when a link begins or has ended): the
    // flag is down.
    void clearLinkLost();

    // Any thread. A copy of everything above.
    ChunkQueueView view() const;

    // Any thread. The most chunks the queue has held at once since the last
    // restartForStream (start_stream): how close a reader came to the bound.
    std::uint64_t highWaterMark() const;

private:
    friend class IntakePass;

    // Caller holds queueMutex.
    void dropOldestBeyond(std::uint64_t keep);
    // Caller holds queueMutex. At the bound, drops the oldest chunk first.
    void appendLocked(DataChunk& chunk);
    bool chunkCanComeLocked() const { return intakeToken != 0 && !linkLost; }
    // IntakePass's ways out; `chunk` null: nothing queued.
    void leave(DataChunk* chunk, bool countAsDropped);

    mutable std::mutex queueMutex;
    std::condition_variable queueReady;  // notified (all) after each push and when no chunk can come
    std::condition_variable intakeIdle;  // notified when the last call leaves the intake
    std::deque<DataChunk> chunks;        // oldest first
    std::uint64_t maxBufferChunks = kDefaultMaxBufferChunks;
    std::uint64_t droppedChunks = 0;
    std::uint64_t highWater = 0;  // since restartForStream

    std::uintptr_t lastToken = 0;    // tokens are never reused within a load
    std::uintptr_t intakeToken = 0;  // 0: closed
    VxEegManager* intakeManager = nullptr;
    std::uint64_t callsInside = 0;
    std::uint64_t refusedCalls = 0;
    bool linkLost = false;
};
