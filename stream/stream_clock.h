// The open stream's clock fit, shared between the SDK's thread (every packet
// the chunk callback admits) and MATLAB's (the clock commands, a start that
// begins it again), and the link latency it assumes: the connected model's,
// unless set for the device.
//
// Threading: one mutex guards everything here, held only for arithmetic:
// never across an SDK or MATLAB call, nor together with another lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "stream/clock_fit.h"

class StreamClock {
public:
    // MATLAB's thread (start_stream), before the callback is registered.
    void restart(double rateHz);
    // SDK's thread: a packet of a stream at `rateHz` completing `samplesDone`
    // samples arrived at `arrivalS` on the host clock. Another rate than the
    // fit's begins it again.
    void observe(double rateHz, double samplesDone, double arrivalS);
    // Any thread: the fit as it stands, with the latency in force.
    ClockFitState state() const;

    // MATLAB's thread, when the manager goes: no fit, no latency.
    void forget();
    // MATLAB's thread. At every connect: the model's latency, no setting.
    void useModelLatency(double latencyS);
    // MATLAB's thread: a latency set for the device (seconds, at least 0).
    void setLatency(double latencyS);
    // MATLAB's thread: back to the model's.
    void clearLatency();
    // Whether the latency in force was set rather than the model's.
    bool latencySet() const;
    double modelLatency() const;

private:
    double latencyLocked() const { return latencySet_ ? latencyS_ : modelLatencyS_; }

    mutable std::mutex mutex_;
    ClockFit fit_;
    double modelLatencyS_ = 0.0;
    double latencyS_ = 0.0;
    bool latencySet_ = false;
};
