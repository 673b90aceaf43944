// What the stream hands on to a publisher beside MATLAB (the LSL outlet): a
// copy of every chunk the chunk callback admits, and every annotation made
// (when the publisher takes them), held in a bounded queue of their own that
// a publisher's thread takes from. The SDK's thread never waits on the
// publisher: it copies the chunk, queues it under the lock and leaves. When
// full, the oldest chunk is dropped and counted, as the chunk queue does.
// Closing lets nothing more in but keeps what is held for the taker's last
// take, so a close never loses what was offered before it.
//
// Threading: one mutex guards everything here; it is never held across an
// SDK, MATLAB or publisher call, nor together with another lock. Closed, the
// tap costs the callback one atomic load.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "stream/data_chunk.h"

// A chunk as tapped: its last channel is the headset's sample counter or not.
struct TappedChunk {
    DataChunk chunk;
    bool counterLast = false;
};

// An annotation as tapped, at its host steady-clock time (s).
struct TappedMarker {
    std::string text;
    double hostTimeS = 0.0;
};

// What one take holds.
struct TapCollection {
    std::vector<TappedChunk> chunks;    // oldest first
    std::vector<TappedMarker> markers;  // oldest first
    std::uint64_t droppedChunks = 0;    // drops since the previous take
    bool open = false;                  // false once closed: the taker may stop
};

class StreamTap {
public:
    // The bound an opened tap keeps (chunks).
    static constexpr std::uint64_t kDefaultMaxChunks = 4096;

    // MATLAB's thread, before the publisher's thread starts: empties the tap
    // and lets chunks in, up to `maxChunks` chunks (at least 1), and the
    // annotations' markers when `takeMarkers`.
    void open(std::uint64_t maxChunks, bool takeMarkers);
    // MATLAB's thread: lets nothing more in and wakes the taker, whose next
    // take gets everything still held, marked closed.
    void close();
    // Any thread.
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

    // SDK's thread (the chunk callback). When open, queues a copy of `chunk`
    // (made before the lock is taken). Never blocks beyond the lock; at the
    // bound drops the oldest chunk and counts it. Wakes the taker.
    void offerChunk(const DataChunk& chunk, bool counterLast);
    // MATLAB's thread (annotate). When open and taking markers, queues the
    // marker, its text bounded (stream/marker_text.h); markers are few and
    // never dropped. Wakes the taker.
    void offerMarker(const std::string& text, double hostTimeS);

    // The publisher's thread. Waits up to `timeout` while nothing is held and
    // the tap is open, then takes everything held; once closed, the taker
    // publishes what it got and stops.
    TapCollection take(std::chrono::milliseconds timeout);

private:
    std::atomic<bool> open_{false};
    bool takeMarkers_ = false;  // guarded by mutex_
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<TappedChunk> chunks_;
    std::vector<TappedMarker> markers_;
    std::uint64_t maxChunks_ = kDefaultMaxChunks;
    std::uint64_t droppedChunks_ = 0;
};
