// The "scan" command: the devices the SDK can see.
#pragma once

#include "mex.h"

// Needs no prior init: an uninitialised core is initialised for the scan only
// and closed again on every exit, so the gateway's state is left as found.
mxArray* handleScan(const mxArray* payload);
