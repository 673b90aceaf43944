// liblsl's clock against the gateway's. liblsl 1.17's lsl_local_clock reads
// std::chrono::steady_clock (src/common.cpp, lsl_local_clock_ns), the clock
// hostClockSeconds() reads: on Linux both are CLOCK_MONOTONIC, on Windows
// both QueryPerformanceCounter. A liblsl built otherwise could use another
// epoch, so the offset is measured rather than assumed: a few paired
// readings, the pair closest in time kept.
#pragma once

#include "lsl/lsl_library.h"

// Any thread: lsl_local_clock() - hostClockSeconds(), in seconds.
double measureLslClockOffset(const LslLibrary& library);
