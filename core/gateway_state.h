// Everything that outlives one gateway call but the stream's state
// (stream/stream_state.h). Reached only through gatewayState().
#pragma once

#include "vxcore.h"

struct GatewayState {
    // Written on MATLAB's thread only.
    bool coreInitialized = false;
    bool mexLocked = false;  // the MEX binding holds its file locked (gateway/core_commands.cpp)
    bool streamIncompatible = false;
    // MATLAB's thread only; the connect worker reads it within the command
    // that started it. The chunk callback gets its manager from the intake.
    VxEegManager* manager = nullptr;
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
