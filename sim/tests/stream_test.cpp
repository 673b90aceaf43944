// The stream: packets at the configured rate without drift or gaps (the
// exact schedule, realistic timing off; timing_test.cpp checks the link), the
// channel set and its types, gain, determinism, and streams that start late,
// never start or never stop.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "sim_test_support.h"

namespace {

using simtest::Clock;
using simtest::eventually;
using simtest::Packet;
using simtest::Recorder;
using simtest::SimTest;
using std::chrono::milliseconds;

// A light recorder for the rate tests: only the counter channel and the time.
struct CounterLog {
    VxEegManager* manager = nullptr;
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
    std::vector<std::uint64_t> firstCounter;
    std::vector<std::uint64_t> sizes;
    bool typesMatched = true;

    static void onChunk(const void* const* channels, std::uint64_t samples, void* user) {
        auto* self = static_cast<CounterLog*>(user);
        const auto now = Clock::now();
        const std::uint8_t* types = nullptr;
        std::uint64_t count = 0;
        vx_eeg_manager_get_stream_channel_data_types(self->manager, &types, &count);
        std::uint64_t first = 0;
        std::memcpy(&first, channels[count - 1], sizeof first);
        std::uint64_t last = 0;
        std::memcpy(&last, static_cast<const unsigned char*>(channels[count - 1]) + (samples - 1) * 8, sizeof last);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->typesMatched = self->typesMatched && types[count - 1] == VX_CHANNEL_UINT64 && last == first + samples - 1;
        self->arrivals.push_back(now);
        self->firstCounter.push_back(first);
        self->sizes.push_back(samples);
    }

    // Logs what `streamed` delivers from a start for `span`; the start's status.
    vx_status record(VxEegManager* streamed, milliseconds span) {
        manager = streamed;
        vx_eeg_manager_set_callback_chunk(streamed, &CounterLog::onChunk, this);
        const vx_status started = vx_eeg_manager_start_stream(streamed, nullptr, nullptr);
        if (started == 0) {
            std::this_thread::sleep_for(span);
        }
        vx_eeg_manager_set_callback_chunk(streamed, nullptr, nullptr);
        return started;
    }
};

struct RateCase {
    std::uint8_t model;
    std::uint8_t code;
    double rateHz;
};

class StreamRate : public SimTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(StreamRate, DeliversTheRateWithoutDriftOrGaps) {
    const RateCase& rate = GetParam();
    vxsim::set("realistic_timing", 0.0);  // the simulator's own schedule, without the link's timing
    VxEegManager* manager = connectModel(rate.model);
    ASSERT_EQ(vx_eeg_manager_set_data_stream_rate(manager, rate.code), 0);
    CounterLog log;
    ASSERT_EQ(log.record(manager, milliseconds(3000)), 0);

    std::lock_guard<std::mutex> lock(log.mutex);
    const std::size_t packets = log.arrivals.size();
    ASSERT_GT(packets, 10U);
    EXPECT_TRUE(log.typesMatched);
    const std::uint64_t perPacket = log.sizes.front();
    for (std::size_t n = 0; n < packets; ++n) {
        ASSERT_EQ(log.firstCounter[n], n * perPacket) << "gap or repeat at packet " << n;
        ASSERT_EQ(log.sizes[n], perPacket);
    }
    // Samples per second between the first and the last packet.
    const double seconds = std::chrono::duration<double>(log.arrivals.back() - log.arrivals.front()).count();
    const double measured = static_cast<double>((packets - 1) * perPacket) / seconds;
    EXPECT_NEAR(measured, rate.rateHz, rate.rateHz * 0.01);
    // No drift: each packet arrives close to first + n periods, the last ones too.
    const double period = static_cast<double>(perPacket) / rate.rateHz;
    double worstLateness = 0.0;
    for (std::size_t n = packets / 2; n < packets; ++n) {
        const double expected = static_cast<double>(n) * period;
        const double actual = std::chrono::duration<double>(log.arrivals[n] - log.arrivals.front()).count();
        worstLateness = std::max(worstLateness, std::fabs(actual - expected));
    }
    EXPECT_LT(worstLateness, 0.02) << "seconds off the schedule";
}

INSTANTIATE_TEST_SUITE_P(Rates, StreamRate,
                         ::testing::Values(RateCase{5, 6, 250.0}, RateCase{5, 5, 500.0}, RateCase{3, 0, 16000.0}),
                         [](const ::testing::TestParamInfo<RateCase>& param) {
                             return std::to_string(static_cast<int>(param.param.rateHz)) + "Hz";
                         });

struct LayoutCase {
    std::uint8_t model;
    std::size_t electrodes;
    std::size_t motion;  // accelerometer and gyroscope axes
};

class StreamLayout : public SimTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(StreamLayout, ElectrodesThenMotionThenCounterAndDisabledChannelsLeave) {
    const LayoutCase& expected = GetParam();
    VxEegManager* manager = connectModel(expected.model);
    vx_eeg_manager_set_channel_enabled(manager, 1, 0);
    std::vector<std::uint8_t> want(expected.electrodes - 1, VX_CHANNEL_FLOAT32);
    want.insert(want.end(), expected.motion, VX_CHANNEL_FLOAT32);
    want.push_back(VX_CHANNEL_UINT64);

    const std::uint8_t* types = nullptr;
    std::uint64_t count = 0;
    ASSERT_EQ(vx_eeg_manager_get_stream_channel_data_types(manager, &types, &count), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(types, types + count), want);

    Recorder recorder(manager);
    recorder.attach();
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(recorder.waitFor(1));
    recorder.detach();
    const Packet packet = recorder.packets().front();
    EXPECT_EQ(packet.types, want);
    const auto spp = static_cast<std::size_t>(vx_eeg_manager_get_device_info(manager)->samples_per_packet);
    for (const std::vector<double>& channel : packet.channels) {
        EXPECT_EQ(channel.size(), spp);
    }
    if (expected.motion >= 3) {
        const double z = packet.channels[expected.electrodes - 1 + 2][0];
        EXPECT_NEAR(z, 1.0, 0.05) << "a head at rest feels 1 g";
    }
}

INSTANTIATE_TEST_SUITE_P(Family, StreamLayout,
                         ::testing::Values(LayoutCase{0, 4, 3}, LayoutCase{1, 2, 0}, LayoutCase{2, 8, 3},
                                           LayoutCase{3, 32, 6}, LayoutCase{4, 6, 3}, LayoutCase{5, 8, 6}),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) {
                             return "model" + std::to_string(param.param.model);
                         });

using Stream = SimTest;

// The first `packets` packets of a fresh stream on a WREN with `gainOnFirst`
// set on electrode 0.
std::vector<Packet> firstPackets(VxEegManager* manager, std::uint8_t gainOnFirst, std::size_t packets) {
    vx_eeg_manager_set_channel_gain(manager, 0, gainOnFirst);
    Recorder recorder(manager);
    recorder.attach();
    EXPECT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    EXPECT_TRUE(recorder.waitFor(packets));
    recorder.detach();
    vx_eeg_manager_stop_stream(manager, nullptr, nullptr);
    EXPECT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) == 0; }));
    std::vector<Packet> all = recorder.packets();
    all.resize(packets);
    return all;
}

TEST_F(Stream, GainScalesItsChannelAndTheSeedDecidesTheSignal) {
    vxsim::set("seed", 42.0);
    VxEegManager* manager = connectModel(5);
    const std::vector<Packet> plain = firstPackets(manager, 0, 3);
    const std::vector<Packet> again = firstPackets(manager, 0, 3);
    const std::vector<Packet> gained = firstPackets(manager, 2, 3);  // code 2: x4
    vxsim::set("seed", 43.0);
    const std::vector<Packet> reseeded = firstPackets(manager, 0, 3);

    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(plain[n].channels, again[n].channels) << "same seed, same samples";
        EXPECT_NE(plain[n].channels[1], reseeded[n].channels[1]);
        for (std::size_t k = 0; k < plain[n].channels[0].size(); ++k) {
            EXPECT_FLOAT_EQ(static_cast<float>(gained[n].channels[0][k]),
                            static_cast<float>(4.0 * plain[n].channels[0][k]));
        }
        EXPECT_EQ(gained[n].channels[1], plain[n].channels[1]) << "other channels keep their gain";
    }
}

TEST_F(Stream, StartsAfterItsDelayAndStopsAfterItsDelay) {
    vxsim::set("stream_start_delay_ms", 80.0);
    vxsim::set("stream_stop_delay_ms", 60.0);
    VxEegManager* manager = connectModel(0);
    Recorder recorder(manager);
    recorder.attach();
    const auto start = Clock::now();
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 0);
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) != 0; }));
    EXPECT_GE(Clock::now() - start, milliseconds(80));
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0) << "already streaming: accepted";
    ASSERT_TRUE(recorder.waitFor(1));

    const auto stop = Clock::now();
    ASSERT_EQ(vx_eeg_manager_stop_stream(manager, nullptr, nullptr), 0);
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 1) << "still running during the stop delay";
    ASSERT_TRUE(eventually([manager] { return vx_eeg_manager_is_streaming(manager) == 0; }));
    EXPECT_GE(Clock::now() - stop, milliseconds(60));
    const std::size_t after = recorder.count();
    std::this_thread::sleep_for(milliseconds(250));
    EXPECT_EQ(recorder.count(), after) << "no packet once the stream is over";
    recorder.detach();
}

TEST_F(Stream, AStreamThatWillNotStartOrWillNotStop) {
    VxEegManager* manager = connectModel(0);
    Recorder recorder(manager);
    recorder.attach();
    vxsim::set("stream_starts", 0.0);
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 0);
    EXPECT_EQ(recorder.count(), 0U);
    ASSERT_EQ(vx_eeg_manager_stop_stream(manager, nullptr, nullptr), 0);
    std::this_thread::sleep_for(milliseconds(50));  // past the stop delay: that attempt is over

    vxsim::set("stream_starts", 1.0);
    vxsim::set("stream_stops", 0.0);
    ASSERT_TRUE(eventually([manager] {
        return vx_eeg_manager_start_stream(manager, nullptr, nullptr) == 0 && vx_eeg_manager_is_streaming(manager) != 0;
    }));
    ASSERT_EQ(vx_eeg_manager_stop_stream(manager, nullptr, nullptr), 0);
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(vx_eeg_manager_is_streaming(manager), 1);
    const std::size_t before = recorder.count();
    ASSERT_TRUE(recorder.waitFor(before + 1)) << "packets keep coming";
    vx_eeg_manager_free(manager);  // free ends it whatever the device does
    const std::size_t atFree = recorder.count();
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(recorder.count(), atFree);
}

TEST_F(Stream, TypeOverrideConvertsTheNaturalChannelsToTheReportedTypes) {
    VxEegManager* manager = connectModel(3);
    const Packet natural = firstPackets(manager, 0, 1).front();
    ASSERT_TRUE(vxsim::set("channel_types", std::vector<double>{3, 1, 2, 0, 7}));
    const Packet converted = firstPackets(manager, 0, 1).front();

    EXPECT_EQ(converted.types, (std::vector<std::uint8_t>{3, 1, 2, 0, 7}));
    ASSERT_EQ(converted.channels.size(), 5U);
    for (std::size_t k = 0; k < natural.channels[0].size(); ++k) {
        EXPECT_EQ(converted.channels[0][k], natural.channels[0][k]) << "float32 widened exactly";
        EXPECT_EQ(converted.channels[1][k], std::clamp(std::round(natural.channels[1][k]), 0.0, 255.0));
        EXPECT_EQ(converted.channels[2][k], std::max(0.0, std::round(natural.channels[2][k])));
        EXPECT_EQ(converted.channels[3][k], natural.channels[3][k]);
    }
}

TEST_F(Stream, ReportedFrequencyCodeOutsideTheTableStreamsAt250Hz) {
    ASSERT_TRUE(vxsim::set("frequency_code", 9.0));
    vxsim::set("realistic_timing", 0.0);  // counts packets of the exact schedule in a window
    VxEegManager* manager = connectModel(5);
    EXPECT_EQ(vx_eeg_manager_get_sample_frequency(manager), 9);
    CounterLog log;
    ASSERT_EQ(log.record(manager, milliseconds(1050)), 0);
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_NEAR(static_cast<double>(log.arrivals.size()), 10.0, 1.0) << "25-sample packets at 250 Hz";
}

TEST_F(Stream, PacketSizeFallsBackToTheCoreChunkSize) {
    ASSERT_TRUE(vxsim::set("samples_per_packet", 0.0));
    ASSERT_TRUE(vxsim::set("config_chunk_size", 10.0));
    VxEegManager* manager = connectModel(0);
    Recorder recorder(manager);
    recorder.attach();
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(recorder.waitFor(1));
    recorder.detach();
    EXPECT_EQ(recorder.packets().front().channels.back().size(), 10U);
}

TEST_F(Stream, StartNeedsAConnectedDevice) {
    ASSERT_EQ(vx_core_init(), 0);
    VxEegManager* manager = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 1);
    EXPECT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 6), 1);
    EXPECT_EQ(vx_eeg_manager_start_stream(nullptr, nullptr, nullptr), 3);
}

}  // namespace
