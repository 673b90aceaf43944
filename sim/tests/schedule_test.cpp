// The world's schedule: rows refused whole when one does not fit; a lost
// link that takes the device out of range until it is back; a stall that
// holds every packet and loses none; a contact change from the sample it
// reports on; a switch-off for good; every stream's truth kept. Timed rows
// are checked against lower bounds and generous upper ones, so a loaded
// machine cannot decide the outcome.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_support.h"

namespace {

using simtest::Clock;
using simtest::eventually;
using simtest::milliseconds;
using simtest::Recorder;
using simtest::SimTest;

struct RefusedRow {
    const char* what;
    vxsim::Happening row;
};

class ScheduleTest : public SimTest {
protected:
    // The first device, streaming into a recorder, with the link's timing exact.
    VxEegManager* streaming(Recorder*& recorder) {
        vxsim::set("realistic_timing", 0.0);
        VxEegManager* manager = connectDevice(vxsim::roster().front().name);
        recorder = new Recorder(manager);
        recorders_.emplace_back(recorder);
        recorder->attach();
        EXPECT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
        return manager;
    }
    static bool applied(std::size_t row) {
        const std::vector<vxsim::HappeningReport> report = vxsim::scheduleReport();
        return row < report.size() && report[row].applied;
    }
    std::vector<std::unique_ptr<Recorder>> recorders_;
};

TEST_F(ScheduleTest, ARowThatDoesNotFitIsRefusedAndNothingChanges) {
    const RefusedRow cases[] = {
        {"an unknown happening", {1.0, "explode", {}, ""}},
        {"a stall without its seconds", {1.0, "stall", {}, ""}},
        {"a bunch of no packets", {1.0, "bunch", {0.0, 1.0}, ""}},
        {"a contact without its state", {1.0, "contact", {2.0}, ""}},
        {"a contact of an unknown state", {1.0, "contact", {2.0}, "loose"}},
        {"a negative time", {-1.0, "battery", {10.0}, ""}},
        {"a text where none is taken", {1.0, "power_off", {}, "now"}},
    };
    std::string error;
    ASSERT_TRUE(vxsim::setSchedule({{5.0, "battery", {30.0}, ""}}, error));
    for (const RefusedRow& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(vxsim::setSchedule({{0.5, "stall", {1.0}, ""}, c.row}, error));
        EXPECT_FALSE(error.empty());
        const std::vector<vxsim::HappeningReport> report = vxsim::scheduleReport();
        ASSERT_EQ(report.size(), 1u) << "the schedule set before stays";
        EXPECT_EQ(report[0].row.what, "battery");
    }
}

TEST_F(ScheduleTest, ALostLinkTakesTheDeviceOutOfRangeUntilItIsBack) {
    std::string error;
    ASSERT_TRUE(vxsim::setSchedule({{0.1, "link_lost", {0.4}, ""}}, error)) << error;
    Recorder* recorder = nullptr;
    VxEegManager* manager = streaming(recorder);
    const std::string name = vxsim::roster().front().name;
    ASSERT_TRUE(eventually([] { return applied(0); }));
    const Clock::time_point lost = Clock::now();
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
    const vxsim::HappeningReport row = vxsim::scheduleReport()[0];
    EXPECT_GE(row.applied_s, 0.1);
    EXPECT_LT(row.applied_s, 1.0);
    EXPECT_NE(row.detail.find(name), std::string::npos) << row.detail;
    VxEegManager* again = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_connect(again, name.c_str(), nullptr, nullptr), 11) << "out of range";
    ASSERT_TRUE(eventually([&] { return vx_eeg_manager_connect(again, name.c_str(), nullptr, nullptr) == 0; }));
    EXPECT_GE(Clock::now() - lost, milliseconds(300)) << "not back before its time";
    // The stream's truth: its origin, its rate and what it delivered before the link dropped.
    const std::vector<vxsim::StreamTruth> streams = vxsim::streamHistory();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_TRUE(std::isfinite(streams[0].end_clock_s));
    std::uint64_t samples = 0;
    for (const simtest::Packet& packet : recorder->packets()) {
        samples += packet.channels.back().size();
    }
    EXPECT_EQ(streams[0].samples_delivered, samples);
    EXPECT_LE(static_cast<double>(samples), row.sample) << "no sample after the drop";
    vx_eeg_manager_free(again);
}

TEST_F(ScheduleTest, AStallHoldsEveryPacketAndLosesNone) {
    std::string error;
    ASSERT_TRUE(vxsim::setSchedule({{0.3, "stall", {0.4}, ""}}, error)) << error;
    Recorder* recorder = nullptr;
    VxEegManager* manager = streaming(recorder);
    ASSERT_TRUE(eventually([] { return applied(0); }));
    ASSERT_TRUE(recorder->waitFor(recorder->count() + 12));
    vx_eeg_manager_stop_stream(manager, nullptr, nullptr);
    const std::vector<simtest::Packet> packets = recorder->packets();
    double longest = 0.0;
    double counter = -1.0;
    for (std::size_t p = 0; p < packets.size(); ++p) {
        if (p > 0) {
            longest =
                std::max(longest, std::chrono::duration<double>(packets[p].arrival - packets[p - 1].arrival).count());
        }
        for (double value : packets[p].channels.back()) {
            EXPECT_EQ(value, counter + 1) << "every sample, in order";
            counter = value;
        }
    }
    EXPECT_GE(longest, 0.35) << "the packets waited for the stall's end";
}

TEST_F(ScheduleTest, AContactChangesFromTheSampleItReports) {
    std::string error;
    ASSERT_TRUE(vxsim::setSchedule({{0.25, "contact", {1.0}, "off"}}, error)) << error;
    Recorder* recorder = nullptr;
    streaming(recorder);
    ASSERT_TRUE(eventually([] { return std::isfinite(vxsim::scheduleReport()[0].sample); }));
    const double from = vxsim::scheduleReport()[0].sample;
    ASSERT_TRUE(recorder->waitFor(recorder->count() + 4));
    vxsim::Value fullScale;
    ASSERT_TRUE(vxsim::get("full_scale", fullScale));
    const double rail = std::get<std::vector<double>>(fullScale)[0];
    std::size_t before = 0;
    std::size_t after = 0;
    for (const simtest::Packet& packet : recorder->packets()) {
        for (std::size_t k = 0; k < packet.channels[0].size(); ++k) {
            const bool railed = packet.channels[0][k] == rail;
            EXPECT_EQ(railed, packet.channels.back()[k] >= from) << "sample " << packet.channels.back()[k];
            (railed ? after : before) += 1;
        }
    }
    EXPECT_GT(before, 0u);
    EXPECT_GT(after, 0u);
    vxsim::Value contacts;
    ASSERT_TRUE(vxsim::get("electrode_contact", contacts));
    EXPECT_EQ(std::get<std::string>(contacts).substr(0, 3), "off") << "and for every later stream";
}

TEST_F(ScheduleTest, ASwitchOffIsForGood) {
    std::string error;
    ASSERT_TRUE(vxsim::setSchedule({{0.05, "power_off", {}, ""}, {0.1, "battery", {5.0}, ""}}, error)) << error;
    Recorder* recorder = nullptr;
    VxEegManager* manager = streaming(recorder);
    ASSERT_TRUE(eventually([] { return applied(1); }));
    EXPECT_EQ(vx_eeg_manager_is_connected(manager), 0);
    EXPECT_EQ(simtest::numberProperty("battery_level"), 5.0);
    std::this_thread::sleep_for(milliseconds(200));
    const std::string name = vxsim::roster().front().name;
    EXPECT_EQ(vx_eeg_manager_connect(manager, name.c_str(), nullptr, nullptr), 11);
    vxsim::reset();
    EXPECT_TRUE(vxsim::scheduleReport().empty()) << "reset clears the schedule and brings the device back";
}

// Under ThreadSanitizer too (the Concurrency* suites): reset while the
// schedule's thread drops the link of a streaming manager.
class ConcurrencySchedule : public ScheduleTest {};

TEST_F(ConcurrencySchedule, ResetWhileTheScheduleDropsTheLink) {
    for (int round = 0; round < 5; ++round) {
        std::string error;
        ASSERT_TRUE(vxsim::setSchedule(
            {{0.0, "link_lost", {0.01}, ""}, {0.0, "stall", {0.01}, ""}, {0.0, "contact", {1.0}, "poor"}}, error));
        Recorder* recorder = nullptr;
        streaming(recorder);
        std::this_thread::sleep_for(milliseconds(round * 3));
        vxsim::reset();
        SetUp();
    }
}

}  // namespace
