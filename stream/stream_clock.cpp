#include "stream/stream_clock.h"

void StreamClock::restart(double rateHz) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fit_.reset(rateHz);
}

void StreamClock::observe(double rateHz, double samplesDone, double arrivalS) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (rateHz != fit_.rateHz()) {
        fit_.reset(rateHz);
    }
    fit_.addPacket(samplesDone, arrivalS);
}

ClockFitState StreamClock::state() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return fit_.state(latencyLocked());
}

void StreamClock::forget() {
    const std::lock_guard<std::mutex> lock(mutex_);
    fit_.reset(0.0);
    modelLatencyS_ = 0.0;
    latencySet_ = false;
}

void StreamClock::useModelLatency(double latencyS) {
    const std::lock_guard<std::mutex> lock(mutex_);
    modelLatencyS_ = latencyS;
    latencySet_ = false;
}

void StreamClock::setLatency(double latencyS) {
    const std::lock_guard<std::mutex> lock(mutex_);
    latencyS_ = latencyS;
    latencySet_ = true;
}

void StreamClock::clearLatency() {
    const std::lock_guard<std::mutex> lock(mutex_);
    latencySet_ = false;
}

bool StreamClock::latencySet() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return latencySet_;
}

double StreamClock::modelLatency() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return modelLatencyS_;
}
