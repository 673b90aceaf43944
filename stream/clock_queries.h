// The host's clock and the stream's clock fit as the toolbox places events
// with them, and the link latency the fit assumes.
#pragma once

#include <optional>

#include "stream/clock_fit.h"

// The host's steady clock and the system clock read together: the system
// clock between two readings of the steady one, so that the pair's
// difference is off by half that gap at most.
struct ClockPair {
    double clockS;
    double unixS;
};
ClockPair readClocks();

// The fit as it stands, whether its latency was set for the device (or is
// the model's), and the clocks read just after.
struct ClockFitReport {
    ClockFitState fit;
    bool latencySet;
    ClockPair now;
};
ClockFitReport clockFitReport();

struct LinkLatency {
    double latencyS;       // the one the fit assumes
    bool set;              // set for the device, not the model's
    double modelLatencyS;  // the model's
};

// "vexora:state:notConnected" without a manager. A latency is set for the
// device ("vexora:mex:invalidArgument" outside 0 to 10000 ms); none goes
// back to the model's.
LinkLatency setLinkLatency(std::optional<double> latencyMs);
