// The tie between a stream's sample counter and the host's clock, fitted from
// the packets' arrival times. Pure arithmetic: the caller supplies the times.
//
// A packet can arrive only after its last sample was taken, plus the link's
// fixed latency; jitter, bunching and stalls only ever make it later, never
// earlier. So every arrival lies on or above the line
//     arrival(x) = origin + latency + x * secondsPerSample,
// where x counts the samples the packet completes (its last counter + 1), and
// the line sought is the highest one below all of them: the lower envelope,
// not a mean. It is the linear programme "highest mean height, below every
// point", whose optimum is the edge of the points' lower convex hull above
// their mean x. Arrivals come in counter order, so the hull is kept as a
// monotone chain (amortised constant work and a few vertices per packet).
//
// The drift term is fitted once the packets span kDriftSpanS of host time;
// before, the device's clock is taken at its nominal rate (a crystal's error
// of tens of ppm moves a sample by microseconds over so short a span, while a
// slope through points that close would be mostly jitter).
//
// What no arrival can reveal is the fixed latency: it moves every arrival
// alike. It is a setting of the caller's, subtracted when the state is read.
#pragma once

#include <cstdint>
#include <vector>

struct ClockFitState {
    bool valid = false;        // at least one packet was seen
    bool driftFitted = false;  // the packets span enough time for a drift term
    double rateHz = 0.0;       // the stream's nominal rate
    double originS = 0.0;      // host clock (s) when sample 0 was taken
    double secondsPerSample = 0.0;
    double driftPpm = 0.0;   // positive: the device's clock runs fast
    double residualS = 0.0;  // mean height above the line of each second's earliest packet
    double scatterS = 0.0;   // half the residual, or while young every packet's mean height
    std::uint64_t packetsUsed = 0;
    double spanS = 0.0;         // host time between the first and the last packet used
    double centreSample = 0.0;  // where the line is best known (the packets' mean)
    double firstSample = 0.0;   // samples completed by the first and last packet used
    double lastSample = 0.0;
    double latencyS = 0.0;  // the fixed latency assumed

    // Host clock time at which sample `k` (any real number) was taken.
    double hostTimeOf(double k) const { return originS + k * secondsPerSample; }
    // The (fractional) sample taken at host time `t`.
    double sampleAt(double t) const { return (t - originS) / secondsPerSample; }
    // A bound on the error of hostTimeOf(k) from the arrivals, beside the
    // latency setting's own error: the envelope's own scatter, plus what an
    // error of the drift term makes of the distance from the centre.
    double uncertaintyAt(double k) const;
    // The drift term's error bound (ppm) used by uncertaintyAt.
    double driftUncertaintyPpm() const;
};

class ClockFit {
public:
    static constexpr double kDriftSpanS = 2.0;
    static constexpr double kBinS = 1.0;
    // Whole bins before the residual alone measures the envelope's scatter.
    static constexpr double kSettledBins = 3.0;
    // A crystal's error the warm-up allows for before the drift is fitted.
    static constexpr double kPriorDriftPpm = 200.0;

    // Starts again for a stream at `rateHz` (none when not positive).
    void reset(double rateHz);
    // A packet that completes `samplesDone` samples (its last counter + 1)
    // arrived at `arrivalS` on the host clock. A count that goes back starts
    // the fit again (a new stream without a reset).
    void addPacket(double samplesDone, double arrivalS);
    ClockFitState state(double latencyS) const;
    double rateHz() const { return rateHz_; }

private:
    struct Point {
        double x;  // samples done
        double y;  // arrival - first arrival - x / rate: the lateness beyond the nominal clock
    };
    struct Line {
        double a;
        double b;  // seconds per sample beyond the nominal period
    };
    Line envelope() const;
    void closeBin();

    double rateHz_ = 0.0;
    double firstArrival_ = 0.0;
    double firstX_ = 0.0;
    double lastX_ = 0.0;
    double lastArrival_ = 0.0;
    std::uint64_t packets_ = 0;
    double sumX_ = 0.0;
    double sumY_ = 0.0;
    std::vector<Point> hull_;  // the lower hull, x increasing
    // Each second's earliest packet, for the residual.
    std::int64_t bin_ = -1;
    Point binLowest_{0.0, 0.0};
    double binCount_ = 0.0;
    double binSumX_ = 0.0;
    double binSumY_ = 0.0;
};
