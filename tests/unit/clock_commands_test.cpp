// The clock commands through the entry point, against the simulated
// headset's truth: when each sample was really taken on the host's clock.
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "support/gateway_fixture.h"
#include "vxsim/control.h"

namespace {

using standin::Array;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double unixNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string textField(const Array& result, const char* name) {
    return standin::text(standin::field(result.get(), name));
}

class ClockCommandsTest : public GatewayTest {
protected:
    Array connectTo(const std::string& name) { return run("connect", connectPayload(name).get()); }
};

TEST_F(ClockCommandsTest, TheClockIsTheSteadyClockBesideTheSystemClock) {
    const double before = steadyNow();
    const Array now = run("clock");
    const double after = steadyNow();
    EXPECT_GE(number(now, "clock_s"), before);
    EXPECT_LE(number(now, "clock_s"), after);
    EXPECT_NEAR(number(now, "unix_s"), unixNow(), 0.5);
}

TEST_F(ClockCommandsTest, EveryModelStartsWithItsOwnLinkLatency) {
    // The gateway's model table against the simulated headset's, model by model.
    for (const vxsim::RosterDevice& device : vxsim::roster()) {
        connectTo(device.name);
        const Array fit = run("clock_fit");
        EXPECT_NEAR(number(fit, "latency_s"), simNumber("latency_ms") * 1e-3, 1e-12) << device.name;
        EXPECT_EQ(textField(fit, "latency_source"), "model") << device.name;
        run("disconnect");
    }
}

TEST_F(ClockCommandsTest, ALatencySetForTheDeviceMovesEveryPlacementByTheDifference) {
    EXPECT_FAILS_WITH(command("set_link_latency", payloadOf({{"latency_ms", standin::makeDouble(5)}}).get()),
                      "vexora:state:notConnected", "No active EEG manager. Call vx_connect first.");
    connectFirstDevice();
    run("start_stream");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const Array model = run("clock_fit");
    ASSERT_TRUE(flag(model, "valid"));
    const Array set = run("set_link_latency", payloadOf({{"latency_ms", standin::makeDouble(20)}}).get());
    EXPECT_DOUBLE_EQ(number(set, "latency_s"), 0.02);
    EXPECT_EQ(textField(set, "latency_source"), "set");
    const Array moved = run("clock_fit");
    // The same packets, fitted alike; only the latency subtracted differs.
    const double shift = number(moved, "offset_s") - number(model, "offset_s");
    const double spp = number(moved, "seconds_per_sample");
    const double samplesBetween = number(moved, "last_sample") - number(model, "last_sample");
    EXPECT_NEAR(shift, -(0.02 - number(model, "latency_s")), 2e-3 + 1e-5 * samplesBetween * spp);
    for (const double bad : {-1.0, 10000.5, std::nan("")}) {
        EXPECT_FAILS_WITH(
            command("set_link_latency", payloadOf({{"latency_ms", standin::makeDouble(bad)}}).get()),
            "vexora:mex:invalidArgument",
            std::isnan(bad) ? "\"latency_ms\" must be finite." : "\"latency_ms\" must be from 0 to 10000.");
    }
    const Array cleared = run("set_link_latency", payloadOf(std::vector<std::pair<std::string, Array>>{}).get());
    EXPECT_EQ(textField(cleared, "latency_source"), "model");
    EXPECT_DOUBLE_EQ(number(cleared, "latency_s"), number(model, "latency_s"));
    run("stop_stream");
}

TEST_F(ClockCommandsTest, TheFitPlacesSamplesWhereTheHeadsetTookThem) {
    // The link's default jitter and bunches, a fast crystal; the hard links
    // are measured faster than real time in the clock fit's own tests.
    setSim("clock_drift_ppm", 100.0);
    connectFirstDevice();
    const Array before = run("clock_fit");
    EXPECT_FALSE(flag(before, "valid"));
    EXPECT_TRUE(std::isnan(number(before, "offset_s")));
    run("set_sample_rate", payloadOf({{"rate_hz", standin::makeDouble(500)}}).get());
    run("start_stream");
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    run("stop_stream");
    const Array fit = run("clock_fit");
    ASSERT_TRUE(flag(fit, "valid")) << "kept after the stop, until the next start";
    EXPECT_TRUE(flag(fit, "drift_fitted"));
    EXPECT_EQ(number(fit, "rate_hz"), 500.0);
    EXPECT_GT(number(fit, "packets_used"), 50.0);
    EXPECT_NEAR(number(fit, "drift_ppm"), 100.0, 40.0) << "five seconds of a live link";
    const double offset = number(fit, "offset_s");
    const double spp = number(fit, "seconds_per_sample");
    for (const double k : {number(fit, "first_sample"), number(fit, "center_sample"), number(fit, "last_sample")}) {
        const vxsim::SampleTime truth = vxsim::sampleHostTime(k);
        ASSERT_TRUE(truth.known);
        EXPECT_NEAR(offset + k * spp, truth.steady_s, 1e-3) << "sample " << k;
    }
    EXPECT_NEAR(number(fit, "unix_offset_s"), unixNow() - steadyNow(), 0.05);
    run("start_stream");
    EXPECT_LT(number(run("clock_fit"), "packets_used"), number(fit, "packets_used")) << "a new stream, a new fit";
    run("stop_stream");
}

}  // namespace
