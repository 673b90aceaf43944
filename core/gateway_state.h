// Everything that outlives one gateway call. Reached only through
// gatewayState(). The SDK's threads touch only sampleRateHz, the chunk
// queue (through its intake, and the device link's report of a lost link),
// the stream clock and the stream tap (from inside the intake);
// everything else is MATLAB's thread's.
#pragma once

#include <atomic>
#include <cstdint>

#include "stream/chunk_queue.h"
#include "stream/stream_clock.h"
#include "stream/stream_tap.h"
#include "vxcore.h"

struct GatewayState {
    // Written on MATLAB's thread only.
    bool coreInitialized = false;
    bool mexLocked = false;
    bool streamIncompatible = false;
    // MATLAB's thread only; the connect worker reads it within the command
    // that started it. The chunk callback gets its manager from the intake.
    VxEegManager* manager = nullptr;
    // Stamped on every chunk by the SDK's thread while start_stream may write it.
    std::atomic<std::int32_t> sampleRateHz{0};

    // Everything the SDK's threads and MATLAB's share about streamed data.
    ChunkQueue chunkQueue;
    // The open stream's counter fitted to the host's clock.
    StreamClock streamClock;
    // Copies of the chunks and annotations for a publisher beside MATLAB.
    StreamTap streamTap;
};

// The one state object, created on first use from any thread.
GatewayState& gatewayState();

// The manager, or "vexora:state:notConnected" when there is none.
VxEegManager* requireManager();
// The manager of a connected device, or "vexora:state:notConnected". The SDK
// query is made unguarded: what it throws reaches the entry point as it is.
VxEegManager* requireConnectedManager();
// Never fail: no manager, or a throwing SDK, reads as false.
bool isConnected();
bool isStreaming();
