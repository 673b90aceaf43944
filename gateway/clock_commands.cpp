#include "gateway/clock_commands.h"

#include <limits>
#include <optional>

#include "core/gateway_state.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"
#include "stream/clock_queries.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* latencySource(bool set) { return set ? "set" : "model"; }

}  // namespace

mxArray* handleClock(const mxArray*) {
    const ClockPair now = readClocks();
    return makeResult({{"clock_s", makeNumber(now.clockS)}, {"unix_s", makeNumber(now.unixS)}});
}

mxArray* handleClockFit(const mxArray*) {
    const ClockFitReport report = clockFitReport();
    const ClockFitState& fit = report.fit;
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
        {"latency_source", makeText(latencySource(report.latencySet))},
        {"clock_s", makeNumber(report.now.clockS)},
        {"unix_offset_s", makeNumber(report.now.unixS - report.now.clockS)},
    });
}

mxArray* handleSetLinkLatency(const mxArray* payload) {
    requireManager();  // before the payload: a missing manager is reported first
    std::optional<double> latencyMs;
    if (hasFieldValue(payload, "latency_ms")) {
        latencyMs = readNumberField(payload, "latency_ms", false);
    }
    const LinkLatency latency = setLinkLatency(latencyMs);
    return makeResult({
        {"latency_s", makeNumber(latency.latencyS)},
        {"latency_source", makeText(latencySource(latency.set))},
        {"model_latency_s", makeNumber(latency.modelLatencyS)},
    });
}
