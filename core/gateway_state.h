// Everything that outlives one gateway call. Reached only through
// gatewayState(); the chunk callback receives the same object as user data.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "stream/data_chunk.h"
#include "vxcore.h"

struct GatewayState {
    // Written on MATLAB's thread only.
    bool coreInitialized = false;
    bool mexLocked = false;
    bool streamIncompatible = false;
    // Written only while no chunk callback is registered, so the connect
    // worker and the chunk callback may read it without a lock.
    VxEegManager* manager = nullptr;
    // Stamped on every chunk by the SDK's thread while start_stream may write it.
    std::atomic<std::int32_t> sampleRateHz{0};

    // The chunk queue: the three fields below are guarded by queueMutex, which
    // is never held across an SDK or MATLAB call nor together with another lock.
    std::uint64_t maxBufferChunks = 256;
    std::uint64_t droppedChunks = 0;
    std::mutex queueMutex;
    std::condition_variable queueReady;  // notified (all) after each push, outside the lock
    std::deque<DataChunk> chunks;        // oldest first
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
