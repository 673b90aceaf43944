// Starting and stopping the device's data stream.
//
// A start checks the device first (requireStreamDevice: connected), then its
// options (startStream); the one-call form does both.
#pragma once

#include <cstdint>

#include "stream/chunk_queue.h"
#include "vxcore.h"

// A connected device.
struct StreamDevice {
    VxEegManager* manager;
};

struct StreamStartOptions {
    // How many unread chunks the queue keeps before it drops the oldest.
    std::int32_t maxBufferChunks = static_cast<std::int32_t>(kDefaultMaxBufferChunks);
};

struct StreamStartResult {
    std::int32_t sampleFrequencyHz;  // the device's, after it started; -1 for a code outside the table
};

struct StreamStopResult {
    std::uint64_t drainedChunks;  // unread chunks discarded
    bool stopped;                 // a stream was stopped
};

// "vexora:state:notConnected" without a connected device.
StreamDevice requireStreamDevice();
// A bound below 1 is "vexora:mex:invalidArgument"; a device whose stream the
// gateway cannot read is "vexora:sdk:unsupportedDevice". Unread chunks of a
// stream still running are thrown away and counted as dropped.
StreamStartResult startStream(const StreamDevice& device, const StreamStartOptions& options);
StreamStartResult startStream(const StreamStartOptions& options);

// "vexora:state:notConnected" without a manager.
StreamStopResult stopStream();

// Polls the device every 100 ms until its streaming state is `wanted` or
// limitMs have passed on the steady clock; the first check comes at once.
bool waitForStreamingState(bool wanted, std::int32_t limitMs);
