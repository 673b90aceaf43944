#include "lsl/lsl_clock.h"

#include <cmath>

#include "stream/host_clock.h"

double measureLslClockOffset(const LslLibrary& library) {
    double bestOffset = 0.0;
    double bestSpan = INFINITY;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const double before = hostClockSeconds();
        const double lsl = library.call.localClock();
        const double after = hostClockSeconds();
        if (after - before < bestSpan) {
            bestSpan = after - before;
            bestOffset = lsl - 0.5 * (before + after);
        }
    }
    return bestOffset;
}
