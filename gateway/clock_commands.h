// The MATLAB binding of the clocks: "clock", "clock_fit" and "set_link_latency".
#pragma once

#include "mex.h"

mxArray* handleClock(const mxArray* payload);
mxArray* handleClockFit(const mxArray* payload);
mxArray* handleSetLinkLatency(const mxArray* payload);
