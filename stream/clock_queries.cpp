#include "stream/clock_queries.h"

#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "stream/host_clock.h"
#include "stream/stream_state.h"

namespace {

constexpr double kHighestLatencyMs = 10000.0;

LinkLatency latencyOf(const StreamClock& clock) {
    const ClockFitState fit = clock.state();
    return {fit.latencyS, clock.latencySet(), clock.modelLatency()};
}

}  // namespace

ClockPair readClocks() {
    const double before = hostClockSeconds();
    const double unix = unixClockSeconds();
    const double after = hostClockSeconds();
    return {0.5 * (before + after), unix};
}

ClockFitReport clockFitReport() {
    const StreamClock& clock = streamState().streamClock;
    const ClockFitState fit = clock.state();
    const ClockPair now = readClocks();
    return {fit, clock.latencySet(), now};
}

LinkLatency setLinkLatency(std::optional<double> latencyMs) {
    requireManager();
    StreamClock& clock = streamState().streamClock;
    if (!latencyMs) {
        clock.clearLatency();
        return latencyOf(clock);
    }
    if (!(*latencyMs >= 0.0 && *latencyMs <= kHighestLatencyMs)) {
        raiseError("vexora:mex:invalidArgument", "\"latency_ms\" must be from 0 to 10000.");
    }
    clock.setLatency(*latencyMs * 1e-3);
    return latencyOf(clock);
}
