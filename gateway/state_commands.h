// The commands the dispatcher answers from the gateway state itself.
#pragma once

#include "mex.h"

mxArray* handleStatus(const mxArray* payload);  // also "ping"
mxArray* handleIsConnected(const mxArray* payload);
mxArray* handleIsStreaming(const mxArray* payload);
