// The clock fit against the simulated headset's own link: its schedule of
// when each sample is taken and when each packet reaches the host, computed
// faster than real time, is the truth every placement is measured against.
#include "stream/clock_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "link_timing.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using vxsim::detail::LinkSchedule;
using vxsim::detail::TimingPlan;

// The host clock's reading at the stream's origin: any large value.
constexpr double kOriginS = 83456.125;

struct Link {
    const char* name;
    std::int32_t rateHz;
    std::uint32_t samplesPerPacket;
    double driftPpm;
    double latencyMs;
    double jitterMs;
    std::uint32_t bunch;
    double stallMs;
    double stallEveryS;
};

double seconds(nanoseconds t) { return std::chrono::duration<double>(t).count(); }

TimingPlan planOf(const Link& link, double latencyMs) {
    TimingPlan plan;
    plan.realistic = true;
    plan.driftPpm = link.driftPpm;
    plan.latency = nanoseconds(static_cast<std::int64_t>(latencyMs * 1e6));
    plan.jitter = nanoseconds(static_cast<std::int64_t>(link.jitterMs * 1e6));
    plan.stall = nanoseconds(static_cast<std::int64_t>(link.stallMs * 1e6));
    plan.stallEvery = nanoseconds(static_cast<std::int64_t>(link.stallEveryS * 1e9));
    plan.bunchPackets = link.bunch;
    plan.seed = 7;
    return plan;
}

struct Placement {
    double hostTime;  // when the event happened
    double errorS;    // the true time of the sample it was placed on, less hostTime
    double uncertaintyS;
};

struct LinkRun {
    std::vector<Placement> settled;  // after the warm-up
    std::vector<Placement> warmUp;
    std::vector<double> earliestArrivalErrors;  // the same events by the origin bound without drift
    ClockFitState last;
};

// Streams `durationS` through the link, with the fit told `assumedLatencyMs`;
// every `everyS` of host time an event is stamped and placed with what had
// arrived by then, as a script calling the clock would.
LinkRun stream(const Link& link, double durationS, double assumedLatencyMs, double linkLatencyMs, double warmUpS = 5.0,
               double everyS = 0.1) {
    LinkSchedule schedule(planOf(link, linkLatencyMs), link.rateHz, link.samplesPerPacket);
    ClockFit fit;
    fit.reset(link.rateHz);
    LinkRun run;
    double earliestOrigin = INFINITY;
    double nextEvent = kOriginS + everyS;
    for (std::uint64_t n = 0;; ++n) {
        const double arrival = kOriginS + seconds(schedule.nextArrival(n));
        while (nextEvent < arrival && nextEvent < kOriginS + durationS) {
            if (fit.state(assumedLatencyMs * 1e-3).valid) {
                const ClockFitState s = fit.state(assumedLatencyMs * 1e-3);
                const double k = s.sampleAt(nextEvent);
                const double truth = kOriginS + seconds(schedule.sampleTime(0)) + k / schedule.hostRateHz();
                const Placement p{nextEvent, truth - nextEvent, s.uncertaintyAt(k)};
                (nextEvent - kOriginS < warmUpS ? run.warmUp : run.settled).push_back(p);
                if (nextEvent - kOriginS >= warmUpS) {
                    const double kOld = (nextEvent - earliestOrigin) * link.rateHz;
                    run.earliestArrivalErrors.push_back(kOriginS + kOld / schedule.hostRateHz() - nextEvent);
                }
            }
            nextEvent += everyS;
        }
        if (arrival >= kOriginS + durationS) {
            break;
        }
        const double done = static_cast<double>((n + 1) * link.samplesPerPacket);
        fit.addPacket(done, arrival);
        earliestOrigin = std::min(earliestOrigin, arrival - done / link.rateHz);
    }
    run.last = fit.state(assumedLatencyMs * 1e-3);
    return run;
}

double quantileOfMagnitude(const std::vector<Placement>& placements, double q) {
    std::vector<double> e;
    for (const Placement& p : placements) {
        e.push_back(std::fabs(p.errorS));
    }
    std::sort(e.begin(), e.end());
    return e[static_cast<std::size_t>(q * static_cast<double>(e.size() - 1))];
}

double quantileOfMagnitude(std::vector<double> errors, double q) {
    for (double& e : errors) {
        e = std::fabs(e);
    }
    std::sort(errors.begin(), errors.end());
    return errors[static_cast<std::size_t>(q * static_cast<double>(errors.size() - 1))];
}

class ClockFitOnLink : public ::testing::TestWithParam<Link> {};

TEST_P(ClockFitOnLink, EventsLandWithinAMillisecondOfTheTruthAndTheDriftIsFound) {
    const Link link = GetParam();
    const LinkRun run = stream(link, 60.0, link.latencyMs, link.latencyMs);
    ASSERT_GT(run.settled.size(), 500U);
    const double p99 = quantileOfMagnitude(run.settled, 0.99);
    const double before = quantileOfMagnitude(run.earliestArrivalErrors, 0.99);
    RecordProperty("p99_fit_ms", std::to_string(p99 * 1e3));
    RecordProperty("p99_earliest_arrival_ms", std::to_string(before * 1e3));
    std::printf(
        "%s: p99 %.3f ms with the fit, %.3f ms by the earliest arrival without drift; drift %.2f ppm (set %.1f)\n",
        link.name, p99 * 1e3, before * 1e3, run.last.driftPpm, link.driftPpm);
    EXPECT_LE(p99, 1e-3);
    EXPECT_NEAR(run.last.driftPpm, link.driftPpm, 5.0);
    EXPECT_TRUE(run.last.driftFitted);
    // Warm-up events are told how well they sit: the error stays within the
    // uncertainty they are given.
    std::size_t covered = 0;
    for (const Placement& p : run.warmUp) {
        covered += std::fabs(p.errorS) <= p.uncertaintyS + 1e-4 ? 1 : 0;
    }
    ASSERT_FALSE(run.warmUp.empty());
    EXPECT_GE(static_cast<double>(covered), 0.95 * static_cast<double>(run.warmUp.size()));
}

INSTANTIATE_TEST_SUITE_P(Links, ClockFitOnLink,
                         ::testing::Values(
                             // The hard case: 100 ppm, 10 ms of jitter, bunches of 4, a 50 ms stall every 3 s.
                             Link{"hard_1000Hz", 1000, 50, 100.0, 8.0, 10.0, 4, 50.0, 3.0},
                             Link{"hard_slow_250Hz", 250, 25, -100.0, 12.0, 10.0, 4, 50.0, 3.0},
                             Link{"defaults_16kHz", 16000, 50, 31.9, 6.0, 4.0, 2, 40.0, 7.0},
                             Link{"one_by_one_500Hz", 500, 25, -47.2, 8.0, 4.0, 1, 0.0, 0.0}),
                         [](const ::testing::TestParamInfo<Link>& param) { return std::string(param.param.name); });

TEST(ClockFit, AFixedLatencyIsNoArrivalsToSeeTheSettingSetsIt) {
    const Link link{"hard", 1000, 50, 100.0, 0.0, 10.0, 4, 50.0, 3.0};
    struct Case {
        double linkMs;
        double assumedMs;
    };
    for (const Case c : {Case{3.0, 3.0}, Case{25.0, 25.0}, Case{20.0, 8.0}, Case{4.0, 10.0}}) {
        const LinkRun run = stream(link, 20.0, c.assumedMs, c.linkMs);
        std::vector<double> errors;
        for (const Placement& p : run.settled) {
            errors.push_back(p.errorS);
        }
        std::sort(errors.begin(), errors.end());
        const double median = errors[errors.size() / 2];
        // An event is placed on the sample taken the assumed latency before
        // the link's envelope: too short a setting places it late by the rest.
        EXPECT_NEAR(median, -(c.linkMs - c.assumedMs) * 1e-3, 5e-4)
            << "link " << c.linkMs << " ms, assumed " << c.assumedMs << " ms";
        if (c.linkMs == c.assumedMs) {
            EXPECT_LE(quantileOfMagnitude(run.settled, 0.99), 1e-3);
        }
    }
}

TEST(ClockFit, StateBeforeAndAfterPacketsAndANewStream) {
    ClockFit fit;
    fit.reset(500.0);
    EXPECT_FALSE(fit.state(0.008).valid) << "nothing arrived";
    fit.addPacket(25.0, 100.0);
    ClockFitState s = fit.state(0.008);
    ASSERT_TRUE(s.valid);
    EXPECT_FALSE(s.driftFitted);
    EXPECT_DOUBLE_EQ(s.driftPpm, 0.0) << "one packet: the nominal rate";
    EXPECT_NEAR(s.hostTimeOf(25.0), 100.0 - 0.008, 1e-9) << "the sample after the packet's last, a latency before";
    EXPECT_NEAR(s.uncertaintyAt(25.0 + 500.0), 200e-6, 1e-12)
        << "a second away at the prior bound of a crystal's error";
    fit.addPacket(25.0, 100.5);
    EXPECT_EQ(fit.state(0.0).packetsUsed, 1U) << "the same packet again adds nothing";
    fit.addPacket(50.0, 100.05);
    EXPECT_EQ(fit.state(0.0).packetsUsed, 2U);
    fit.addPacket(10.0, 101.0);
    s = fit.state(0.0);
    EXPECT_EQ(s.packetsUsed, 1U) << "a counter that went back is a new stream";
    EXPECT_DOUBLE_EQ(s.firstSample, 10.0);
    fit.addPacket(NAN, 102.0);
    fit.addPacket(20.0, INFINITY);
    EXPECT_EQ(fit.state(0.0).packetsUsed, 1U) << "no number, no packet";
    fit.reset(0.0);
    fit.addPacket(25.0, 100.0);
    EXPECT_FALSE(fit.state(0.0).valid) << "no rate, no fit";
}

TEST(ClockFit, StallsAndLatePacketsNeverPullTheLineUp) {
    // A clean link, then every packet of a long stretch held back: the
    // envelope stays where the prompt packets put it.
    ClockFit clean;
    ClockFit stalled;
    clean.reset(250.0);
    stalled.reset(250.0);
    for (int n = 1; n <= 2500; ++n) {
        const double due = 10.0 + n * 0.1;
        clean.addPacket(n * 25.0, due + 0.008);
        stalled.addPacket(n * 25.0, due + 0.008 + ((n / 50) % 3 == 1 ? 0.2 : 0.0));
    }
    const ClockFitState a = clean.state(0.008);
    const ClockFitState b = stalled.state(0.008);
    EXPECT_NEAR(a.hostTimeOf(0.0), 10.0, 1e-9);
    EXPECT_NEAR(b.hostTimeOf(0.0), 10.0, 1e-9);
    EXPECT_NEAR(b.driftPpm, 0.0, 1e-6);
    EXPECT_NEAR(a.residualS, 0.0, 1e-9);
    EXPECT_GT(b.residualS, 0.01) << "the residual shows the lateness the envelope ignored";
}

TEST(ClockFit, AYoungSlopeBeyondAnyCrystalsKeepsTheNominalRate) {
    // Two seconds and a little of a 500 Hz link whose prompt packets are
    // only the first and one just after the mean: the hull's edge there is
    // far steeper than any crystal, its sign the jitter's. The line keeps
    // the nominal rate through the lowest packet until the packets tell a
    // believable slope, rather than the steepest believable one, which
    // would be 200 ppm off for a true drift of 0.
    ClockFit fit;
    fit.reset(500.0);
    for (int n = 1; n <= 22; ++n) {
        const double due = 10.0 + n * 0.1;
        const bool prompt = n == 1 || n == 12;
        fit.addPacket(n * 50.0, due + 0.008 + (prompt ? 0.0 : 0.002) + (n == 12 ? -0.0005 : 0.0));
    }
    const ClockFitState s = fit.state(0.008);
    ASSERT_TRUE(s.driftFitted);
    EXPECT_DOUBLE_EQ(s.driftPpm, 0.0) << "the nominal rate";
    EXPECT_NEAR(s.hostTimeOf(22 * 50.0), 10.0 + 2.2 - 0.0005, 1e-9) << "through the lowest packet";
}

}  // namespace
