// Full scale: every electrode and motion value a packet carries is held at
// its kind's rails, after the gain, and the device reports those rails per
// model. The packet builder is compiled in, so rails far narrower than the
// models' show saturation on the default signal.
#include <algorithm>
#include <cmath>
#include <limits>

#include "channel_layout.h"
#include "model_table.h"
#include "packet_builder.h"
#include "sim_test_support.h"

namespace {

using simtest::SimTest;
using vxsim::detail::ChannelLayout;
using vxsim::detail::ChannelSettings;
using vxsim::detail::ChannelSource;
using vxsim::detail::FullScale;
using vxsim::detail::PacketBuilder;
using vxsim::detail::StreamPlan;
using vxsim::detail::StreamSnapshot;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The values of every channel of `packets` packets of a LYX (32 electrodes,
// accelerometer, gyroscope) built with `fullScale`, electrode 0 at gain x12.
std::vector<std::vector<double>> build(const FullScale& fullScale, int packets) {
    StreamPlan plan;
    plan.rateHz = 250;
    plan.samplesPerPacket = 25;
    plan.fullScale = fullScale;
    char scratch[8];
    for (std::size_t e = 0; e < 32; ++e) {
        plan.sites.emplace_back(vxsim::detail::electrodeSite(3, e, scratch));
    }
    StreamSnapshot snapshot;
    snapshot.layout = vxsim::detail::makeChannelLayout(vxsim::modelDevice(3), ChannelSettings{}, std::nullopt);
    snapshot.gainMode[0] = vxsim::detail::gainModeOfMultiplier(12);
    PacketBuilder builder(plan);
    const std::size_t channels = snapshot.layout->types.size();
    std::vector<std::vector<double>> values(channels);
    for (int p = 0; p < packets; ++p) {
        const void* const* arrays = builder.build(snapshot);
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t k = 0; k < builder.samplesPerPacket(); ++k) {
                values[c].push_back(simtest::elementOf(arrays[c], snapshot.layout->types[c], k));
            }
        }
    }
    return values;
}

double largest(const std::vector<double>& values) {
    double most = 0.0;
    for (double value : values) {
        most = std::max(most, std::abs(value));
    }
    return most;
}

TEST(FullScaleClamp, ValuesBeyondTheRailsSaturateAfterTheGainAndTheRestAreUnchanged) {
    const int packets = 400;  // 40 s at 250 Hz: blinks and alpha peaks included
    const std::vector<std::vector<double>> wide = build({1e30F, 1e30F, 1e30F}, packets);
    const ChannelLayout layout =
        *vxsim::detail::makeChannelLayout(vxsim::modelDevice(3), ChannelSettings{}, std::nullopt);
    // Rails at half of what each kind reaches, so some values are beyond them and some within.
    FullScale narrow{0.0F, 0.0F, 0.0F};
    double eegPeak = 0.0;
    for (std::size_t c = 1; c < 32; ++c) {  // electrode 0 is at gain 12
        eegPeak = std::max(eegPeak, largest(wide[c]));
    }
    narrow.eegUv = static_cast<float>(eegPeak / 2);
    narrow.accelG = static_cast<float>(largest(wide[32 + 2]) / 2);  // AccZ: about 1 g
    narrow.gyroDps = static_cast<float>(largest(wide[35]) / 2);
    ASSERT_GT(narrow.gyroDps, 0.0F);
    const std::vector<std::vector<double>> held = build(narrow, packets);

    ASSERT_EQ(held.size(), layout.slots.size());
    for (std::size_t c = 0; c + 1 < held.size(); ++c) {
        const ChannelSource source = layout.slots[c].source;
        const double rail = source == ChannelSource::Electrode ? narrow.eegUv
                            : source == ChannelSource::Accel   ? narrow.accelG
                                                               : narrow.gyroDps;
        std::size_t atRail = 0;
        for (std::size_t k = 0; k < held[c].size(); ++k) {
            ASSERT_EQ(held[c][k], std::clamp(wide[c][k], -rail, rail)) << "channel " << c << " sample " << k;
            atRail += std::abs(held[c][k]) == rail ? 1 : 0;
        }
        if (c == 0 || c == 32 + 2) {
            EXPECT_GT(atRail, 0U) << "channel " << c << " reaches its rail";
        }
    }
    // Gain x12 multiplies the electrode's input before the rails, not after.
    EXPECT_GT(largest(wide[0]), 10.0 * narrow.eegUv);
    EXPECT_EQ(largest(held[0]), static_cast<double>(narrow.eegUv));
    EXPECT_EQ(held.back(), wide.back()) << "the counter is never clamped";
}

TEST(FullScaleClamp, TheModelsRailsLeaveTheDefaultSignalAsItIs) {
    const std::vector<std::vector<double>> wide = build({1e30F, 1e30F, 1e30F}, 100);
    EXPECT_EQ(build(vxsim::detail::fullScaleOfModel(3), 100), wide);
}

struct FullScaleCase {
    std::uint8_t model;
    std::vector<double> expected;  // EEG uV, accel g, gyro deg/s
};

class ModelFullScale : public SimTest, public ::testing::WithParamInterface<FullScaleCase> {};

bool sameWithNaN(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}

std::vector<double> fullScaleProperty() {
    vxsim::Value value;
    EXPECT_TRUE(vxsim::get("full_scale", value));
    return std::get<std::vector<double>>(value);
}

TEST_P(ModelFullScale, TheConnectedDeviceReportsItsModelsRails) {
    connectModel(GetParam().model);
    const std::vector<double> reported = fullScaleProperty();
    EXPECT_TRUE(sameWithNaN(reported, GetParam().expected))
        << "model " << int(GetParam().model) << ": " << ::testing::PrintToString(reported);
    EXPECT_FALSE(vxsim::set("full_scale", GetParam().expected)) << "read-only";
}

INSTANTIATE_TEST_SUITE_P(Table, ModelFullScale,
                         ::testing::Values(FullScaleCase{0, {400000, 8, kNone}},
                                           FullScaleCase{1, {400000, kNone, kNone}},
                                           FullScaleCase{2, {187500, 8, kNone}}, FullScaleCase{3, {187500, 16, 2000}},
                                           FullScaleCase{4, {375000, 8, kNone}}, FullScaleCase{5, {375000, 16, 2000}}));

using FullScaleProperty = SimTest;

TEST_F(FullScaleProperty, FollowsTheCurrentDevicesModelAndFeatures) {
    EXPECT_TRUE(sameWithNaN(fullScaleProperty(), {400000, 8, kNone}))
        << "before any manager: the first in range (TERN)";
    ASSERT_TRUE(vxsim::set("model", 200.0));
    EXPECT_TRUE(sameWithNaN(fullScaleProperty(), {187500, 16, kNone})) << "an unknown model code";
    ASSERT_TRUE(vxsim::set("model", 0.0));
    ASSERT_TRUE(vxsim::set("has_gyro", 1.0));
    EXPECT_TRUE(sameWithNaN(fullScaleProperty(), {400000, 8, 2000})) << "a gyroscope TERN's row lacks";
    ASSERT_TRUE(vxsim::set("has_accel", 0.0));
    ASSERT_TRUE(vxsim::set("electrode_count", 0.0));
    EXPECT_TRUE(sameWithNaN(fullScaleProperty(), {kNone, kNone, 2000})) << "kinds the device does not stream";
}

}  // namespace
