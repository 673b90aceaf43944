// What the SDK's threads and MATLAB's share about the open stream. Reached
// only through streamState(). The SDK's threads touch sampleRateHz, the
// chunk queue (through its intake, and the device link's report of a lost
// link), the stream clock and the stream tap (from inside the intake).
#pragma once

#include <atomic>
#include <cstdint>

#include "stream/chunk_queue.h"
#include "stream/stream_clock.h"
#include "stream/stream_tap.h"

struct StreamState {
    // Stamped on every chunk by the SDK's thread while start_stream may write it.
    std::atomic<std::int32_t> sampleRateHz{0};
    // Everything the SDK's threads and MATLAB's share about streamed data.
    ChunkQueue chunkQueue;
    // The open stream's counter fitted to the host's clock.
    StreamClock streamClock;
    // Copies of the chunks and annotations for a publisher beside MATLAB.
    StreamTap streamTap;
};

// The one stream state, created on first use from any thread.
StreamState& streamState();
