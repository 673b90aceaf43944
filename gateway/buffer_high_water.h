// The command that tells how full the chunk queue came since start_stream.
#pragma once

#include "mex.h"

mxArray* handleBufferHighWater(const mxArray* payload);
