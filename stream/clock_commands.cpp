#include "stream/clock_commands.h"

#include <limits>

#include "core/gateway_state.h"
#include "mex_api/mex_failure.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"
#include "stream/host_clock.h"
#include "stream/stream_state.h"

namespace {

constexpr double kHighestLatencyMs = 10000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The two clocks read together: the system clock between two readings of
// the steady one, so that the pair's difference is off by half that gap at most.
struct ClockPair {
    double clockS;
    double unixS;
};

ClockPair readClocks() {
    const double before = hostClockSeconds();
    const double unix = unixClockSeconds();
    const double after = hostClockSeconds();
    return {0.5 * (before + after), unix};
}

mxArray* latencyResult(const StreamClock& clock) {
    const ClockFitState fit = clock.state();
    return makeResult({
        {"latency_s", makeNumber(fit.latencyS)},
        {"latency_source", makeText(clock.latencySet() ? "set" : "model")},
        {"model_latency_s", makeNumber(clock.modelLatency())},
    });
}

}  // namespace

mxArray* handleClock(const mxArray*) {
    const ClockPair now = readClocks();
    return makeResult({{"clock_s", makeNumber(now.clockS)}, {"unix_s", makeNumber(now.unixS)}});
}

mxArray* handleClockFit(const mxArray*) {
    const StreamClock& clock = streamState().streamClock;
    const ClockFitState fit = clock.state();
    const ClockPair now = readClocks();
    return makeResult({
        {"valid", makeFlag(fit.valid)},
        {"drift_fitted", makeFlag(fit.driftFitted)},
        {"rate_hz", makeNumber(fit.rateHz)},
        {"offset_s", makeNumber(fit.valid ? fit.originS : kNaN)},
        {"seconds_per_sample", makeNumber(fit.valid ? fit.secondsPerSample : kNaN)},
        {"drift_ppm", makeNumber(fit.valid ? fit.driftPpm : kNaN)},
        {"drift_uncertainty_ppm", makeNumber(fit.valid ? fit.driftUncertaintyPpm() : kNaN)},
        {"residual_s", makeNumber(fit.valid ? fit.residualS : kNaN)},
        {"scatter_s", makeNumber(fit.valid ? fit.scatterS : kNaN)},
        {"packets_used", makeCount(fit.packetsUsed)},
        {"span_s", makeNumber(fit.spanS)},
        {"center_sample", makeNumber(fit.valid ? fit.centreSample : kNaN)},
        {"first_sample", makeNumber(fit.valid ? fit.firstSample : kNaN)},
        {"last_sample", makeNumber(fit.valid ? fit.lastSample : kNaN)},
        {"latency_s", makeNumber(fit.latencyS)},
        {"latency_source", makeText(clock.latencySet() ? "set" : "model")},
        {"clock_s", makeNumber(now.clockS)},
        {"unix_offset_s", makeNumber(now.unixS - now.clockS)},
    });
}

mxArray* handleSetLinkLatency(const mxArray* payload) {
    requireManager();
    StreamClock& clock = streamState().streamClock;
    if (!hasFieldValue(payload, "latency_ms")) {
        clock.clearLatency();
        return latencyResult(clock);
    }
    const double latencyMs = readNumberField(payload, "latency_ms", false);
    if (!(latencyMs >= 0.0 && latencyMs <= kHighestLatencyMs)) {
        raiseError("vexora:mex:invalidArgument", "\"latency_ms\" must be from 0 to 10000.");
    }
    clock.setLatency(latencyMs * 1e-3);
    return latencyResult(clock);
}
