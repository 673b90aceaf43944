// Undoing everything: the "close" command and the exit hook MATLAB runs when
// it clears the gateway or exits. Neither ever fails because of the SDK.
#pragma once

#include "mex.h"

mxArray* handleClose(const mxArray* payload);

// Registered with mexAtExit on the first call; called by the host only.
extern "C" void unloadHook();
