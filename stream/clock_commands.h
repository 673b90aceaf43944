// The commands of the host's clock and of the stream's clock fit: what the
// toolbox places events with, and the link latency the fit assumes.
#pragma once

#include "mex.h"

mxArray* handleClock(const mxArray* payload);
mxArray* handleClockFit(const mxArray* payload);
mxArray* handleSetLinkLatency(const mxArray* payload);
