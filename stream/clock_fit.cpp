#include "stream/clock_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// Positive when a, b, c turn counter-clockwise: b lies below the chord a-c.
template <typename P>
double turn(const P& a, const P& b, const P& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

double ClockFitState::driftUncertaintyPpm() const {
    if (!driftFitted || spanS <= 0.0) {
        return ClockFit::kPriorDriftPpm;
    }
    // Two envelope points off by up to the residual between them, a span apart.
    return std::min(ClockFit::kPriorDriftPpm, residualS / spanS * 1e6);
}

double ClockFitState::uncertaintyAt(double k) const {
    return scatterS + std::fabs(k - centreSample) * secondsPerSample * driftUncertaintyPpm() * 1e-6;
}

void ClockFit::reset(double rateHz) {
    *this = ClockFit();
    rateHz_ = rateHz > 0.0 ? rateHz : 0.0;
}

void ClockFit::addPacket(double samplesDone, double arrivalS) {
    if (rateHz_ <= 0.0 || !std::isfinite(samplesDone) || !std::isfinite(arrivalS)) {
        return;
    }
    if (packets_ > 0 && samplesDone <= lastX_) {
        if (samplesDone == lastX_) {
            return;  // the same packet again: no new knowledge
        }
        reset(rateHz_);
    }
    if (packets_ == 0) {
        firstArrival_ = arrivalS;
        firstX_ = samplesDone;
    }
    const Point p{samplesDone - firstX_, arrivalS - firstArrival_ - (samplesDone - firstX_) / rateHz_};
    while (hull_.size() >= 2 && turn(hull_[hull_.size() - 2], hull_.back(), p) <= 0.0) {
        hull_.pop_back();
    }
    hull_.push_back(p);

    const auto bin = static_cast<std::int64_t>(std::floor(p.x / (kBinS * rateHz_)));
    if (bin != bin_) {
        closeBin();
        bin_ = bin;
        binLowest_ = p;
    } else if (p.y < binLowest_.y) {
        binLowest_ = p;
    }
    ++packets_;
    sumX_ += p.x;
    sumY_ += p.y;
    lastX_ = samplesDone;
    lastArrival_ = arrivalS;
}

void ClockFit::closeBin() {
    if (bin_ < 0) {
        return;
    }
    binCount_ += 1.0;
    binSumX_ += binLowest_.x;
    binSumY_ += binLowest_.y;
}

ClockFit::Line ClockFit::envelope() const {
    if (hull_.size() < 2 || lastArrival_ - firstArrival_ < kDriftSpanS) {
        const auto lowest =
            std::min_element(hull_.begin(), hull_.end(), [](const Point& l, const Point& r) { return l.y < r.y; });
        return {lowest->y, 0.0};
    }
    const double mean = sumX_ / static_cast<double>(packets_);
    std::size_t i = 0;
    while (i + 2 < hull_.size() && hull_[i + 1].x < mean) {
        ++i;
    }
    const Point& l = hull_[i];
    const Point& r = hull_[i + 1];
    const double b = (r.y - l.y) / (r.x - l.x);
    // A slope beyond any crystal's error comes from too few prompt packets
    // (a young fit, long bunches): its sign is the jitter's, not the
    // crystal's, so the nominal rate stands until the packets tell a
    // believable slope (the steepest believable slope instead would be
    // wrong by up to twice that, half a millisecond two seconds on).
    const double steepest = kPriorDriftPpm * 1e-6 / rateHz_;
    if (std::fabs(b) <= steepest) {
        return {l.y - b * l.x, b};
    }
    const auto lowest =
        std::min_element(hull_.begin(), hull_.end(), [](const Point& p, const Point& q) { return p.y < q.y; });
    return {lowest->y, 0.0};
}

ClockFitState ClockFit::state(double latencyS) const {
    ClockFitState s;
    s.rateHz = rateHz_;
    s.latencyS = latencyS;
    if (packets_ == 0) {
        return s;
    }
    const Line line = envelope();
    s.valid = true;
    s.driftFitted = hull_.size() >= 2 && lastArrival_ - firstArrival_ >= kDriftSpanS;
    s.secondsPerSample = 1.0 / rateHz_ + line.b;
    s.driftPpm = (1.0 / rateHz_ / s.secondsPerSample - 1.0) * 1e6;
    s.originS = firstArrival_ + line.a - latencyS - firstX_ * s.secondsPerSample;
    // The open bin's earliest packet counts as well.
    const double bins = binCount_ + 1.0;
    const double sumX = binSumX_ + binLowest_.x;
    const double sumY = binSumY_ + binLowest_.y;
    s.residualS = std::max(0.0, (sumY - bins * line.a - line.b * sumX) / bins);
    // The line lies between the truth (no lateness) and the earliest packets,
    // so at its centre it is off by less than the lowest bins' heights: half
    // their mean bounds it. Before three whole seconds, too few prompt packets
    // show how tight the envelope is: every packet's lateness stands for it.
    const double n = static_cast<double>(packets_);
    s.scatterS =
        binCount_ < kSettledBins ? std::max(s.residualS, (sumY_ - n * line.a - line.b * sumX_) / n) : 0.5 * s.residualS;
    s.packetsUsed = packets_;
    s.spanS = lastArrival_ - firstArrival_;
    s.centreSample = firstX_ + sumX_ / static_cast<double>(packets_);
    s.firstSample = firstX_;
    s.lastSample = lastX_;
    return s;
}
