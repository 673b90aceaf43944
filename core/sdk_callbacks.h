// The callbacks the gateway hands the SDK, and the user pointers that go with
// them. They are the callback relay's functions (callback_relay/), loaded
// from beside the MEX file and never unloaded, which forward to the
// gateway's own onConnectResult, onDeviceDisconnect and onDeviceChunk only
// while this copy of the gateway is loaded: a late call after an unload is
// counted and dropped there instead of entering code that is gone.
//
// Without a usable relay beside it (a build that left it out), the gateway
// hands out its own functions and pins its own module in the process once it
// has done so, so that a late call can still never enter unloaded code; the
// file then stays loaded until the process ends.
#pragma once

#include <cstdint>

#include "vxcore.h"

// ---- the gateway's own callbacks (plain C functions, on SDK threads) ----
// Each gets the gateway's token as user data: a call with a token that is not
// current (a connect, stream or link since over) is ignored. None lets
// anything escape into the SDK.

// Defined with connect (device/connect.cpp). The SDK may call it after
// connect has returned, more than once, or never: it records the flag in
// connectWait() when `userData` is the current connect's generation.
extern "C" void onConnectResult(vx_bool connected, void* userData);

// Defined with the device link (device/device_link.cpp): the device lost its
// link. userData is the link's token; it only tells waiting readers that no
// chunk will come.
extern "C" void onDeviceDisconnect(void* userData);

// Defined with the chunk conversion (stream/chunk_callback.cpp), on the SDK's
// delivery thread. userData is the token the chunk queue's intake gave
// start_stream: a call with any other token (a stream since closed) is
// refused before it touches the SDK. An admitted call converts the channels'
// sample arrays into a DataChunk and queues it; a chunk that cannot be built
// is counted as dropped.
extern "C" void onDeviceChunk(const void* const* channelData, std::uint64_t sampleCount, void* userData);

// ---- what the SDK is handed ----

struct SdkCallbacks {
    vx_connect_callback connectResult;
    vx_disconnect_callback disconnect;
    vx_chunk_callback chunk;
    std::uint32_t relayGeneration;  // 0: the gateway's own functions, no relay

    // The user pointer to register with any of them for the gateway's token
    // (tokens are small counters of one load; only the low 32 bits travel).
    void* userData(void* token) const;
};

// MATLAB's thread. The callbacks to hand out; loads and attaches the relay on
// first use, or falls back as above. Never fails.
const SdkCallbacks& sdkCallbacks();

// MATLAB's thread, in the exit hook once the manager has been released:
// detaches from the relay, waiting for any call still inside the gateway's
// code, so the host may unload the file. The next sdkCallbacks() attaches
// again. Never fails.
void releaseSdkCallbacks() noexcept;
