// The MATLAB binding of the core: "init" and "scan", the MEX file's lock
// taken with the core, and the core's records as MATLAB structs.
#pragma once

#include "mex.h"
#include "vxcore.h"

// Initialises the core once and, when that call initialised it, locks the
// MEX file once; a no-op afterwards until close or the exit hook clears both.
void ensureCoreInitializedAndLocked();

mxArray* handleInit(const mxArray* payload);
mxArray* handleScan(const mxArray* payload);

mxArray* configToStruct(const CoreConfig& config);
mxArray* versionToStruct(const CoreVersion& version);
