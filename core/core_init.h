// Initialisation of the SDK core, what it says of itself, and its close.
#pragma once

#include "vxcore.h"

// Initialises the core once; a no-op afterwards until closeCore or the exit
// hook clears it.
void ensureCoreInitialized();

// What the "init" command reports: the core's version and configuration,
// each copied out of the SDK.
struct CoreDescription {
    CoreVersion version;
    CoreConfig config;
};

// Initialises the core as ensureCoreInitialized does, then reads its version
// ("vexora:mex:runtimeError" when null) and configuration (its status).
CoreDescription describeCore();

// Closes an initialised core; never fails because of the SDK.
void closeCore();
