// The timing world: the schedule of samples and arrivals worked out faster
// than real time (exact schedule without realistic timing, drift, latency
// and jitter never early, bunches, stalls), the per-device drift, and live
// streams checked against the host time the simulated SDK reports for each
// sample. The live checks compare arrivals with that truth and bound them
// from below, where a loaded machine cannot push them; upper bounds are
// generous or taken as medians.
#include <algorithm>
#include <cmath>
#include <set>

#include "link_timing.h"
#include "sim_test_support.h"

namespace {

using simtest::Clock;
using simtest::eventually;
using simtest::SimTest;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using vxsim::detail::LinkSchedule;
using vxsim::detail::TimingPlan;

constexpr nanoseconds kMs(1000000);

TimingPlan realisticPlan() {
    TimingPlan plan;
    plan.realistic = true;
    plan.driftPpm = 0.0;
    plan.latency = 8 * kMs;
    plan.jitter = 4 * kMs;
    plan.stall = 40 * kMs;
    plan.stallEvery = std::chrono::seconds(7);
    plan.bunchPackets = 2;
    plan.seed = 1;
    return plan;
}

std::vector<nanoseconds> arrivals(LinkSchedule schedule, std::uint64_t packets) {
    std::vector<nanoseconds> times;
    for (std::uint64_t n = 0; n < packets; ++n) {
        times.push_back(schedule.nextArrival(n));
    }
    return times;
}

TEST(LinkSchedule, WithoutRealisticTimingEveryPacketArrivesWhenDueAndNothingDrifts) {
    TimingPlan plan = realisticPlan();
    plan.realistic = false;
    plan.driftPpm = 40.0;  // ignored, as every other part
    LinkSchedule schedule(plan, 250, 25);
    EXPECT_EQ(schedule.hostRateHz(), 250.0);
    const std::vector<nanoseconds> times = arrivals(schedule, 100000);
    for (std::uint64_t n = 0; n < times.size(); ++n) {
        ASSERT_EQ(times[n], (n + 1) * 100 * kMs) << "packet " << n;
    }
    // Integer nanoseconds at a rate that does not divide a second.
    LinkSchedule odd(plan, 16000, 3);
    EXPECT_EQ(odd.sampleTime(16000ULL * 3600), std::chrono::hours(1));
    EXPECT_EQ(odd.sampleTime(1), nanoseconds(62500));
    EXPECT_EQ(odd.sampleTime(3), nanoseconds(187500));
}

TEST(LinkSchedule, DriftPlacesSamplesOnTheHostClock) {
    TimingPlan plan = realisticPlan();
    plan.driftPpm = 50.0;  // fast: 250 samples take less than a second of the host's
    LinkSchedule fast(plan, 250, 25);
    EXPECT_DOUBLE_EQ(fast.hostRateHz(), 250.0 * (1.0 + 50e-6));
    // One hour of samples on the device's clock is 1 h / 1.00005 on the host's.
    const double hour = std::chrono::duration<double>(fast.sampleTime(250ULL * 3600)).count();
    EXPECT_NEAR(hour, 3600.0 / 1.00005, 1e-6);
    EXPECT_LT(hour, 3600.0 - 0.17);
    plan.driftPpm = -30.0;
    LinkSchedule slow(plan, 250, 25);
    EXPECT_NEAR(std::chrono::duration<double>(slow.sampleTime(250ULL * 3600)).count(), 3600.0 / 0.99997, 1e-6);
    EXPECT_EQ(slow.dueTime(3), slow.sampleTime(100));
}

TEST(LinkSchedule, PacketsArriveLateByTheLatencyAndJitterNeverEarlyAndInOrder) {
    TimingPlan plan = realisticPlan();
    plan.stall = nanoseconds(0);
    plan.bunchPackets = 1;
    LinkSchedule schedule(plan, 500, 25);
    const std::vector<nanoseconds> times = arrivals(schedule, 20000);
    nanoseconds smallest = nanoseconds::max();
    nanoseconds largest = nanoseconds::min();
    std::set<std::int64_t> distinct;
    for (std::uint64_t n = 0; n < times.size(); ++n) {
        const nanoseconds late = times[n] - schedule.dueTime(n);
        ASSERT_GE(late, plan.latency) << "packet " << n << " early";
        ASSERT_LE(late, plan.latency + plan.jitter) << "packet " << n;
        if (n > 0) {
            ASSERT_GE(times[n], times[n - 1]) << "packet " << n << " overtook the one before";
        }
        smallest = std::min(smallest, late);
        largest = std::max(largest, late);
        distinct.insert(late.count());
    }
    EXPECT_LT(smallest, plan.latency + kMs / 10) << "some come close to the fixed latency";
    EXPECT_GT(largest, plan.latency + plan.jitter - kMs / 2) << "some come nearly the whole jitter late";
    EXPECT_GT(distinct.size(), times.size() / 2) << "the jitter varies from packet to packet";

    // The seed decides the jitter.
    EXPECT_EQ(arrivals(LinkSchedule(plan, 500, 25), 50), arrivals(LinkSchedule(plan, 500, 25), 50));
    TimingPlan reseeded = plan;
    reseeded.seed = 2;
    EXPECT_NE(arrivals(LinkSchedule(reseeded, 500, 25), 50), arrivals(LinkSchedule(plan, 500, 25), 50));
}

TEST(LinkSchedule, ABunchArrivesTogetherWhenItsLastPacketIsDue) {
    TimingPlan plan = realisticPlan();
    plan.jitter = nanoseconds(0);
    plan.stall = nanoseconds(0);
    plan.bunchPackets = 3;
    LinkSchedule schedule(plan, 250, 25);
    const std::vector<nanoseconds> times = arrivals(schedule, 300);
    for (std::uint64_t n = 0; n < times.size(); ++n) {
        const std::uint64_t last = n / 3 * 3 + 2;
        ASSERT_EQ(times[n], schedule.dueTime(last) + plan.latency) << "packet " << n;
    }
    EXPECT_EQ(times[0], times[2]);
    EXPECT_EQ(times[3] - times[2], 300 * kMs);
}

TEST(LinkSchedule, StallsHoldTheLinkAtTheirIntervalAndDeliverWhatQueued) {
    TimingPlan plan = realisticPlan();
    plan.jitter = nanoseconds(0);
    plan.bunchPackets = 1;
    plan.stall = 250 * kMs;
    plan.stallEvery = std::chrono::seconds(2);
    LinkSchedule schedule(plan, 250, 25);                            // a packet every 100 ms
    const std::vector<nanoseconds> times = arrivals(schedule, 100);  // 10 s
    std::vector<int> heldPerStall(6, 0);
    for (std::uint64_t n = 0; n < times.size(); ++n) {
        const nanoseconds sent = schedule.dueTime(n) + plan.latency;
        const std::int64_t k = sent / plan.stallEvery;
        const nanoseconds begins = k * plan.stallEvery;
        if (k >= 1 && sent < begins + plan.stall) {
            ASSERT_EQ(times[n], begins + plan.stall) << "packet " << n << " in stall " << k;
            ++heldPerStall[static_cast<std::size_t>(k)];
        } else {
            ASSERT_EQ(times[n], sent) << "packet " << n << " outside every stall";
        }
    }
    for (std::size_t k = 1; k <= 4; ++k) {
        EXPECT_GE(heldPerStall[k], 2) << "stall " << k << " holds back the packets sent during it";
    }
    EXPECT_EQ(heldPerStall[0], 0) << "no stall before the first interval";

    plan.stallEvery = nanoseconds(0);
    LinkSchedule never(plan, 250, 25);
    for (std::uint64_t n = 0; n < 100; ++n) {
        ASSERT_EQ(never.nextArrival(n), never.dueTime(n) + plan.latency) << "stall_every_s 0: no stalls";
    }
}

TEST(LinkSchedule, EachDeviceDriftsByItsOwnTensOfPpm) {
    std::set<double> seen;
    for (const vxsim::RosterDevice& device : vxsim::roster()) {
        const double ppm = vxsim::detail::deviceDriftPpm(device.serial_number);
        EXPECT_GE(std::fabs(ppm), 10.0) << device.name;
        EXPECT_LE(std::fabs(ppm), 50.0) << device.name;
        EXPECT_EQ(ppm, vxsim::detail::deviceDriftPpm(device.serial_number));
        seen.insert(ppm);
    }
    EXPECT_GE(seen.size(), 5U) << "devices differ";
}

// ---- live streams against the reported truth ----

double secondsOf(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Arrival (steady seconds) and first counter value of every packet.
struct ArrivalLog {
    VxEegManager* manager = nullptr;
    std::mutex mutex;
    std::vector<double> arrivals;
    std::vector<std::uint64_t> firstCounter;
    std::uint64_t perPacket = 0;

    static void onChunk(const void* const* channels, std::uint64_t samples, void* user) {
        auto* self = static_cast<ArrivalLog*>(user);
        const double now = secondsOf(Clock::now());
        const std::uint8_t* types = nullptr;
        std::uint64_t count = 0;
        vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &count);
        std::uint64_t first = 0;
        std::memcpy(&first, channels[count - 1], sizeof first);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->arrivals.push_back(now);
        self->firstCounter.push_back(first);
        self->perPacket = samples;
    }

    void record(VxEegManager* streamed, milliseconds span) {
        manager = streamed;
        vx_eeg_manager_set_callback_chunk(streamed, &ArrivalLog::onChunk, this);
        ASSERT_EQ(vx_eeg_manager_start_stream(streamed, nullptr, nullptr), 0);
        std::this_thread::sleep_for(span);
        vx_eeg_manager_set_callback_chunk(streamed, nullptr, nullptr);
    }

    // The steady time the simulated SDK reports for the end of packet n (its due time).
    double dueOf(std::size_t n) const {
        return vxsim::sampleHostTime(static_cast<double>(firstCounter[n] + perPacket)).steady_s;
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using Timing = SimTest;

TEST_F(Timing, TheDefaultsAreRealisticAndEachDeviceHasItsOwnDrift) {
    vxsim::reset();
    EXPECT_EQ(simtest::numberProperty("realistic_timing"), 1.0);
    EXPECT_EQ(simtest::numberProperty("latency_ms"), 8.0) << "the first device's model's";
    EXPECT_EQ(simtest::numberProperty("jitter_ms"), 4.0);
    EXPECT_EQ(simtest::numberProperty("stall_ms"), 40.0);
    EXPECT_EQ(simtest::numberProperty("stall_every_s"), 7.0);
    EXPECT_EQ(simtest::numberProperty("bunch_packets"), 2.0);
    const double first = simtest::numberProperty("clock_drift_ppm");
    EXPECT_EQ(first, vxsim::detail::deviceDriftPpm(vxsim::roster().front().serial_number));
    ASSERT_TRUE(vxsim::set("serial_number", 3150700734.0));
    EXPECT_EQ(simtest::numberProperty("clock_drift_ppm"), vxsim::detail::deviceDriftPpm(3150700734ULL))
        << "the drift follows the serial number the device reports";
    ASSERT_TRUE(vxsim::set("clock_drift_ppm", -12.5));
    EXPECT_EQ(simtest::numberProperty("clock_drift_ppm"), -12.5);
    ASSERT_TRUE(vxsim::set("clock_drift_ppm", std::vector<double>{}));
    EXPECT_EQ(simtest::numberProperty("clock_drift_ppm"), vxsim::detail::deviceDriftPpm(3150700734ULL));
    EXPECT_FALSE(vxsim::set("bunch_packets", 1.5));
    EXPECT_FALSE(vxsim::set("jitter_ms", -1.0)) << "packets are never early";
    EXPECT_FALSE(vxsim::set("latency_ms", std::string("8")));
}

TEST_F(Timing, SampleTimesFollowTheCounterAtTheDriftedRate) {
    EXPECT_FALSE(vxsim::sampleHostTime(0.0).known) << "no manager";
    ASSERT_TRUE(vxsim::set("clock_drift_ppm", 40.0));
    VxEegManager* manager = connectModel(5);
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 5), 0);  // 500 Hz
    EXPECT_FALSE(vxsim::sampleHostTime(0.0).known) << "no stream yet";
    const double asked = secondsOf(Clock::now());
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([] { return vxsim::sampleHostTime(0.0).known; }));
    const vxsim::SampleTime zero = vxsim::sampleHostTime(0.0);
    EXPECT_GE(zero.steady_s, asked + 0.005) << "sample 0 is taken once the start delay has passed";
    const double rate = 500.0 * (1.0 + 40e-6);
    for (double k : {1.0, 25.0, 500.0, 1e6, 0.5}) {
        const vxsim::SampleTime t = vxsim::sampleHostTime(k);
        EXPECT_NEAR(t.steady_s - zero.steady_s, k / rate, 1e-9) << k;
        EXPECT_NEAR(t.system_s - zero.system_s, k / rate, 1e-6) << k;
    }
    const double systemNow = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(zero.system_s, systemNow - (secondsOf(Clock::now()) - zero.steady_s), 0.05)
        << "the system time is the system clock at the same moment";
    EXPECT_TRUE(std::isnan(vxsim::sampleHostTime(std::nan("")).system_s));

    vx_eeg_manager_stop_stream(manager, nullptr, nullptr);
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) == 0; }));
    EXPECT_NEAR(vxsim::sampleHostTime(25.0).steady_s, zero.steady_s + 25.0 / rate, 1e-9)
        << "kept after the stream ends";

    ASSERT_TRUE(vxsim::set("realistic_timing", 0.0));
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([] { return vxsim::sampleHostTime(0.0).known; }));
    const vxsim::SampleTime exactZero = vxsim::sampleHostTime(0.0);
    EXPECT_NE(exactZero.steady_s, zero.steady_s) << "a new stream, a new origin";
    EXPECT_NEAR(vxsim::sampleHostTime(500.0).steady_s - exactZero.steady_s, 1.0, 1e-12)
        << "without realistic timing the device keeps the host's time";
}

// Measured on the host's steady clock against the nominal (drift-free) rate:
// each packet's lateness shrinks (fast crystal) or grows (slow) by the drift.
// Medians of the first and last quarters keep a late callback on a loaded
// machine from deciding the figure.
class HostClockDrift : public SimTest, public ::testing::WithParamInterface<double> {};

TEST_P(HostClockDrift, PacketsComeAtTheDriftedRateAndNeverBeforeTheirTime) {
    const double ppm = GetParam();
    ASSERT_TRUE(vxsim::set("clock_drift_ppm", ppm));
    // One packet at a time and no stalls, so every packet's lateness is the
    // latency and its jitter (bunches and stalls are checked on their own).
    ASSERT_TRUE(vxsim::set("stall_every_s", 0.0));
    ASSERT_TRUE(vxsim::set("bunch_packets", 1.0));
    VxEegManager* manager = connectModel(3);
    const double latency = simtest::numberProperty("latency_ms") * 1e-3;
    EXPECT_EQ(latency, 0.006) << "LYX's own link latency";
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 4), 0);  // 1000 Hz, 50-sample packets
    ArrivalLog log;
    log.record(manager, milliseconds(4000));

    std::lock_guard<std::mutex> lock(log.mutex);
    const std::size_t packets = log.arrivals.size();
    ASSERT_GT(packets, 60U);
    const double origin = vxsim::sampleHostTime(0.0).steady_s;
    std::vector<double> lateness;  // against the nominal schedule
    for (std::size_t n = 0; n < packets; ++n) {
        ASSERT_EQ(log.firstCounter[n], n * log.perPacket) << "the counter counts every sample";
        ASSERT_GE(log.arrivals[n], log.dueOf(n) + latency - 1e-6) << "packet " << n << " before its due time + latency";
        const double nominalDue = origin + static_cast<double>(log.firstCounter[n] + log.perPacket) / 1000.0;
        lateness.push_back(log.arrivals[n] - nominalDue);
    }
    const std::size_t quarter = packets / 4;
    const std::vector<double> early(lateness.begin(), lateness.begin() + quarter);
    const std::vector<double> late(lateness.end() - quarter, lateness.end());
    const double span = log.arrivals[packets - quarter / 2 - 1] - log.arrivals[quarter / 2];
    const double measuredPpm = -(median(late) - median(early)) / span * 1e6;
    RecordProperty("measured_ppm", std::to_string(measuredPpm));
    EXPECT_NEAR(measuredPpm, ppm, 1500.0) << "the device's rate on the host's clock";
}

// Large drifts, so that a few milliseconds of a loaded machine cannot hide them.
INSTANTIATE_TEST_SUITE_P(Drifts, HostClockDrift, ::testing::Values(5000.0, -5000.0),
                         [](const ::testing::TestParamInfo<double>& param) {
                             return param.param > 0 ? std::string("fast") : std::string("slow");
                         });

TEST_F(Timing, BunchesArriveBackToBackAtTheDueTimeOfTheirLast) {
    ASSERT_TRUE(vxsim::set("bunch_packets", 3.0));
    ASSERT_TRUE(vxsim::set("jitter_ms", 0.0));
    ASSERT_TRUE(vxsim::set("stall_every_s", 0.0));
    VxEegManager* manager = connectModel(5);  // 250 Hz: a packet every 100 ms
    ArrivalLog log;
    log.record(manager, milliseconds(1500));

    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_GE(log.arrivals.size(), 9U);
    for (std::size_t n = 0; n + 3 <= log.arrivals.size(); n += 3) {
        for (std::size_t i = n; i < n + 3; ++i) {
            ASSERT_GE(log.arrivals[i], log.dueOf(n + 2) + 0.008 - 1e-6) << "packet " << i << " before its bunch";
        }
        // Back to back: well inside one packet period, however loaded the machine.
        EXPECT_LT(log.arrivals[n + 2] - log.arrivals[n], 0.05) << "bunch from packet " << n;
    }
}

TEST_F(Timing, AStallHoldsEveryPacketSentDuringItUntilItEnds) {
    ASSERT_TRUE(vxsim::set("stall_ms", 300.0));
    ASSERT_TRUE(vxsim::set("stall_every_s", 1.0));
    ASSERT_TRUE(vxsim::set("bunch_packets", 1.0));
    ASSERT_TRUE(vxsim::set("jitter_ms", 0.0));
    ASSERT_TRUE(vxsim::set("latency_ms", 0.0));
    VxEegManager* manager = connectModel(5);  // 250 Hz: three packets due in each stall
    ArrivalLog log;
    log.record(manager, milliseconds(2600));

    std::lock_guard<std::mutex> lock(log.mutex);
    const double origin = vxsim::sampleHostTime(0.0).steady_s;
    std::vector<int> held(3, 0);
    std::vector<double> firstAfter(3, 1e300);
    for (std::size_t n = 0; n < log.arrivals.size(); ++n) {
        const double due = log.dueOf(n) - origin;
        ASSERT_GE(log.arrivals[n] - origin, due - 1e-6) << "packet " << n << " early";
        const auto k = static_cast<std::size_t>(std::floor(due));
        if (k >= 1 && k < held.size() && due - static_cast<double>(k) < 0.3 - 1e-6) {
            ASSERT_GE(log.arrivals[n] - origin, static_cast<double>(k) + 0.3 - 1e-6) << "packet " << n << " in a stall";
            ++held[k];
            firstAfter[k] = std::min(firstAfter[k], log.arrivals[n]);
        }
    }
    for (std::size_t k = 1; k < held.size(); ++k) {
        EXPECT_GE(held[k], 2) << "stall " << k;
        // Delivered at the end of the stall, not one by one at later due times.
        EXPECT_LT(firstAfter[k] - origin - static_cast<double>(k), 0.3 + 0.05) << "stall " << k;
    }
}

TEST_F(Timing, StopAndFreeDoNotWaitForPacketsStillOnTheLink) {
    ASSERT_TRUE(vxsim::set("latency_ms", 5000.0));
    ASSERT_TRUE(vxsim::set("stall_ms", 5000.0));
    ASSERT_TRUE(vxsim::set("stall_every_s", 0.1));
    VxEegManager* manager = connectModel(5);
    ArrivalLog log;
    log.manager = manager;
    vx_eeg_manager_set_callback_chunk(manager, &ArrivalLog::onChunk, &log);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) != 0; }));
    std::this_thread::sleep_for(milliseconds(300));  // packets queue on the link
    const auto stop = Clock::now();
    ASSERT_EQ(vx_eeg_manager_stop_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) == 0; }));
    EXPECT_LT(Clock::now() - stop, milliseconds(2000)) << "the stop delay, not the link's";

    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) != 0; }));
    std::this_thread::sleep_for(milliseconds(300));
    const auto freed = Clock::now();
    vx_eeg_manager_free(manager);
    EXPECT_LT(Clock::now() - freed, milliseconds(2000)) << "free ends and joins the stream at once";
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_TRUE(log.arrivals.empty()) << "nothing had reached the callback yet";
}

}  // namespace
