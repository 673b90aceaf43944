// Electrode contact: a poor contact is four times as noisy, picks up 100 uV
// of the line and wanders about 50 uV a second; an electrode that is off
// sits at the rail at any gain, or stays flat within 1 uV; good electrodes
// are as they were. Checked on the packet builder, faster than real time,
// and through the property that sets and reports the states.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "channel_layout.h"
#include "electrode_contact.h"
#include "model_table.h"
#include "packet_builder.h"
#include "sim_test_support.h"

namespace {

using simtest::SimTest;
using vxsim::detail::ChannelSettings;
using vxsim::detail::Contact;
using vxsim::detail::PacketBuilder;
using vxsim::detail::StreamPlan;
using vxsim::detail::StreamSnapshot;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 500;

// Electrodes C3, C4, O1, O2 (a ROOK's 3rd to 6th sites stand in) for
// `seconds`, with `contacts`, every electrode at gain `gain`.
std::vector<std::vector<double>> electrodes(const std::vector<Contact>& contacts, int gain, double seconds) {
    StreamPlan plan;
    plan.rateHz = kRate;
    plan.samplesPerPacket = 25;
    plan.lineFrequencyHz = 60.0;
    plan.fullScale = vxsim::detail::fullScaleOfModel(2);
    plan.sites = {"C3", "C4", "O1", "O2"};
    plan.contacts = contacts;
    vxsim::RosterDevice device = vxsim::modelDevice(2);
    device.electrode_count = 4;
    device.has_accel = 0;
    StreamSnapshot snapshot;
    snapshot.layout = vxsim::detail::makeChannelLayout(device, ChannelSettings{}, std::nullopt);
    for (std::size_t e = 0; e < 4; ++e) {
        snapshot.gainMode[e] = vxsim::detail::gainModeOfMultiplier(gain);
    }
    PacketBuilder builder(plan);
    std::vector<std::vector<double>> values(4);
    const auto packets = static_cast<int>(seconds * kRate / 25);
    for (int p = 0; p < packets; ++p) {
        const void* const* arrays = builder.build(snapshot);
        for (std::size_t e = 0; e < 4; ++e) {
            for (std::size_t k = 0; k < 25; ++k) {
                values[e].push_back(simtest::elementOf(arrays[e], snapshot.layout->types[e], k) / gain);
            }
        }
    }
    return values;
}

// The amplitude of the sinusoid at `hz` (least squares over whole cycles).
double amplitudeAt(const std::vector<double>& x, double hz) {
    double c = 0.0;
    double s = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double phase = 2.0 * kPi * hz * static_cast<double>(k) / kRate;
        c += x[k] * std::cos(phase);
        s += x[k] * std::sin(phase);
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(x.size());
}

// RMS of the first difference: the broadband noise, blind to slow parts.
double differenceRms(const std::vector<double>& x, double removeHz) {
    const double a = amplitudeAt(x, removeHz);
    double sum = 0.0;
    for (std::size_t k = 1; k < x.size(); ++k) {
        sum += (x[k] - x[k - 1]) * (x[k] - x[k - 1]);
    }
    // The line's share of the differences: a sinusoid of amplitude a differenced.
    const double line = a * 2.0 * std::sin(kPi * removeHz / kRate);
    return std::sqrt(std::max(0.0, sum / static_cast<double>(x.size() - 1) - line * line / 2.0));
}

// The median over whole seconds of |mean of second s+1 - mean of second s|.
double driftPerSecond(const std::vector<double>& x) {
    std::vector<double> means;
    for (std::size_t at = 0; at + kRate <= x.size(); at += kRate) {
        double sum = 0.0;
        for (std::size_t k = at; k < at + kRate; ++k) {
            sum += x[k];
        }
        means.push_back(sum / kRate);
    }
    std::vector<double> steps;
    for (std::size_t s = 1; s < means.size(); ++s) {
        steps.push_back(std::fabs(means[s] - means[s - 1]));
    }
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

TEST(Contact, APoorElectrodeIsNoisierPicksUpTheLineAndWanders) {
    for (int gain : {1, 12}) {
        const auto x = electrodes({Contact::Good, Contact::Poor}, gain, 20.0);
        EXPECT_NEAR(amplitudeAt(x[1], 60.0), 100.0, 3.0) << "gain " << gain;
        EXPECT_LT(amplitudeAt(x[0], 60.0), 10.0) << "its good neighbour keeps its own few uV";
        const double ratio = differenceRms(x[1], 60.0) / differenceRms(x[0], 60.0);
        EXPECT_GT(ratio, 3.0) << "broadband noise about 4x (the electrodes' own levels differ by up to 20 %)";
        EXPECT_LT(ratio, 5.5);
        // The wander's 50 uV a second, seen through a background four times as strong.
        EXPECT_NEAR(driftPerSecond(x[1]), 50.0, 25.0) << "an offset wandering about 50 uV a second";
        EXPECT_LT(driftPerSecond(x[0]), 10.0);
    }
}

TEST(Contact, AnElectrodeThatIsOffSitsAtTheRailOrStaysFlat) {
    const float rail = vxsim::detail::fullScaleOfModel(2).eegUv;
    for (int gain : {1, 12}) {
        const auto x = electrodes({Contact::Good, Contact::Off, Contact::Flat}, gain, 3.0);
        for (double value : x[1]) {
            ASSERT_EQ(value * gain, rail) << "at the positive rail, gain " << gain;
        }
        const auto [low, high] = std::minmax_element(x[2].begin(), x[2].end());
        EXPECT_LT(*high - *low, 1.0) << "flat within 1 uV at the input, gain " << gain;
    }
}

TEST(Contact, GoodElectrodesAreAsBeforeWhateverTheirNeighboursContact) {
    const auto plain = electrodes({}, 1, 2.0);
    const auto mixed = electrodes({Contact::Poor, Contact::Good, Contact::Off, Contact::Flat}, 1, 2.0);
    EXPECT_EQ(plain[1], mixed[1]);
    EXPECT_NE(plain[0], mixed[0]);
}

using ContactProperty = SimTest;

TEST_F(ContactProperty, SetsEachElectrodesStateAndReportsItForTheCurrentDevice) {
    const auto read = [] {
        vxsim::Value value;
        EXPECT_TRUE(vxsim::get("electrode_contact", value));
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr ? *text : std::string("(not a text)");
    };
    EXPECT_EQ(read(), "good good good good") << "the first in range (TERN): all good by default";
    ASSERT_TRUE(vxsim::set("electrode_contact", std::string("poor off")));
    EXPECT_EQ(read(), "poor off good good") << "the rest stay good";
    ASSERT_TRUE(vxsim::set("electrode_contact", std::string("good  flat\tpoor")));
    EXPECT_EQ(read(), "good flat poor good");
    EXPECT_FALSE(vxsim::set("electrode_contact", std::string("good loose"))) << "an unknown state";
    EXPECT_FALSE(vxsim::set("electrode_contact", 1.0));
    EXPECT_EQ(read(), "good flat poor good") << "a refused value changes nothing";
    ASSERT_TRUE(vxsim::set("electrode_contact", std::vector<double>{}));
    EXPECT_EQ(read(), "good good good good") << "[] clears";
}

}  // namespace
