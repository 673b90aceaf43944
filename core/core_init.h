// Initialisation of the SDK core, and the "init" command.
#pragma once

#include "mex.h"
#include "vxcore.h"

// Initialises the core once and locks the MEX file once; a no-op afterwards
// until close or the exit hook clears both.
void ensureCoreInitialized();

mxArray* handleInit(const mxArray* payload);

mxArray* configToStruct(const CoreConfig& config);
mxArray* versionToStruct(const CoreVersion& version);
