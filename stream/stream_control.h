// Starting and stopping the device's data stream.
#pragma once

#include <cstdint>

#include "mex.h"

mxArray* handleStartStream(const mxArray* payload);
mxArray* handleStopStream(const mxArray* payload);

// Polls the device every 100 ms until its streaming state is `wanted` or
// limitMs have passed on the steady clock; the first check comes at once.
bool waitForStreamingState(bool wanted, std::int32_t limitMs);
