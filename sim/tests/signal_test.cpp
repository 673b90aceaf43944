// Does the generated signal look like EEG? Checked on the generator itself,
// faster than real time: alpha at 10 Hz over the back of the head, mains at
// the line frequency, a 1/f background, blinks on the frontal sites only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "signal_generator.h"

namespace {

using vxsim::detail::SignalGenerator;

constexpr double kPi = 3.14159265358979323846;

// Samples of each electrode over `seconds`.
std::vector<std::vector<float>> generate(std::uint64_t seed, const std::vector<std::string>& sites, int rate,
                                         double seconds, double lineHz = 50.0) {
    SignalGenerator generator(seed, sites, rate, lineHz);
    const auto total = static_cast<std::size_t>(seconds * rate);
    std::vector<std::vector<float>> out(sites.size(), std::vector<float>(total));
    constexpr std::size_t kPacket = 25;
    std::vector<std::vector<float>> packet(sites.size(), std::vector<float>(kPacket));
    std::vector<float*> pointers;
    for (auto& channel : packet) {
        pointers.push_back(channel.data());
    }
    for (std::size_t at = 0; at + kPacket <= total; at += kPacket) {
        generator.next(kPacket, pointers.data(), nullptr);
        for (std::size_t e = 0; e < sites.size(); ++e) {
            std::copy(packet[e].begin(), packet[e].end(), out[e].begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    return out;
}

// Mean power per bin between `low` and `high` Hz (Goertzel at each bin).
double bandPower(const std::vector<float>& x, int rate, double low, double high) {
    const double resolution = static_cast<double>(rate) / static_cast<double>(x.size());
    double sum = 0.0;
    int bins = 0;
    for (double f = low; f <= high; f += resolution) {
        const double w = 2.0 * kPi * f / rate;
        const double c = 2.0 * std::cos(w);
        double s1 = 0.0;
        double s2 = 0.0;
        for (float sample : x) {
            const double s0 = sample + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        sum += s1 * s1 + s2 * s2 - c * s1 * s2;
        ++bins;
    }
    return sum / bins;
}

double peak(const std::vector<float>& x) {
    double best = 0.0;
    for (float sample : x) {
        best = std::max(best, std::fabs(static_cast<double>(sample)));
    }
    return best;
}

const std::vector<std::string> kSites{"Fp1", "C3", "O1"};

TEST(Signal, AlphaRhythmDominatesOverTheBackOfTheHead) {
    const auto x = generate(7, kSites, 250, 20.0);
    const double alphaO1 = bandPower(x[2], 250, 9.8, 10.2);
    EXPECT_GT(alphaO1, 20.0 * bandPower(x[2], 250, 6.3, 6.7));
    EXPECT_GT(alphaO1, 20.0 * bandPower(x[2], 250, 13.3, 13.7));
    EXPECT_GT(alphaO1, 3.0 * bandPower(x[0], 250, 9.8, 10.2)) << "weaker at the front";
}

TEST(Signal, AlphaWaxesAndWanes) {
    const auto x = generate(7, {"O2"}, 250, 20.0);
    std::vector<double> seconds;
    for (std::size_t s = 0; s + 250 <= x[0].size(); s += 250) {
        double energy = 0.0;
        for (std::size_t k = s; k < s + 250; ++k) {
            energy += static_cast<double>(x[0][k]) * x[0][k];
        }
        seconds.push_back(std::sqrt(energy / 250.0));
    }
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    EXPECT_GT(*high, 2.0 * *low) << "RMS per second should swell and fade";
}

TEST(Signal, LineInterferenceSitsAtTheLineFrequency) {
    const auto fifty = generate(7, kSites, 500, 8.0, 50.0);
    const auto sixty = generate(7, kSites, 500, 8.0, 60.0);
    EXPECT_GT(bandPower(fifty[1], 500, 49.9, 50.1), 20.0 * bandPower(fifty[1], 500, 44.9, 45.1));
    EXPECT_GT(bandPower(sixty[1], 500, 59.9, 60.1), 20.0 * bandPower(sixty[1], 500, 54.9, 55.1));
}

TEST(Signal, BackgroundFallsWithFrequency) {
    const auto x = generate(7, {"C3"}, 250, 20.0);
    EXPECT_GT(bandPower(x[0], 250, 1.5, 2.5), 4.0 * bandPower(x[0], 250, 24.0, 26.0));
    EXPECT_GT(bandPower(x[0], 250, 24.0, 26.0), 2.0 * bandPower(x[0], 250, 95.0, 105.0));
}

TEST(Signal, BackgroundInTheEegBandIsTheSameAtEveryRate) {
    // Power density (uV^2/Hz) in 3-7 Hz and 20-30 Hz, away from alpha and the line.
    const auto density = [](const std::vector<float>& x, int rate, double low, double high) {
        return bandPower(x, rate, low, high) / (static_cast<double>(x.size()) * rate);
    };
    const auto slow = generate(7, {"C3"}, 250, 16.0);
    for (int rate : {2000, 16000}) {
        const auto fast = generate(7, {"C3"}, rate, 4.0);
        for (const auto& [low, high] : {std::pair{3.0, 7.0}, std::pair{20.0, 30.0}}) {
            const double ratio = density(fast[0], rate, low, high) / density(slow[0], 250, low, high);
            EXPECT_GT(ratio, 0.6) << rate << " Hz, " << low << " to " << high << " Hz";
            EXPECT_LT(ratio, 1.6) << rate << " Hz, " << low << " to " << high << " Hz";
        }
    }
}

TEST(Signal, BlinksShowOnFrontalSitesOnly) {
    const auto x = generate(7, kSites, 250, 20.0);
    EXPECT_GT(peak(x[0]), 90.0) << "Fp1 sees blinks";
    EXPECT_LT(peak(x[2]), 80.0) << "O1 does not";
    int blinks = 0;
    bool inBlink = false;
    for (float sample : x[0]) {
        if (!inBlink && sample > 70.0F) {
            ++blinks;
            inBlink = true;
        } else if (inBlink && sample < 20.0F) {
            inBlink = false;
        }
    }
    EXPECT_GE(blinks, 2);
    EXPECT_LE(blinks, 10) << "occasional, not constant";
}

TEST(Signal, SameSeedSameSamplesAtAnyRate) {
    EXPECT_EQ(generate(11, kSites, 16000, 0.5), generate(11, kSites, 16000, 0.5));
    EXPECT_NE(generate(11, kSites, 250, 2.0), generate(12, kSites, 250, 2.0));
    const auto fast = generate(11, {"Oz"}, 16000, 4.0);
    EXPECT_GT(bandPower(fast[0], 16000, 9.75, 10.25), 10.0 * bandPower(fast[0], 16000, 6.25, 6.75))
        << "alpha stays at 10 Hz at 16 kHz";
}

TEST(Signal, MotionIsAHeadAtRest) {
    SignalGenerator generator(3, {}, 250, 50.0);
    std::vector<std::vector<float>> motion(6, std::vector<float>(250));
    float* pointers[6];
    for (int axis = 0; axis < 6; ++axis) {
        pointers[axis] = motion[static_cast<std::size_t>(axis)].data();
    }
    generator.next(250, nullptr, pointers);
    for (std::size_t k = 0; k < 250; ++k) {
        const double g =
            std::sqrt(motion[0][k] * motion[0][k] + motion[1][k] * motion[1][k] + motion[2][k] * motion[2][k]);
        EXPECT_NEAR(g, 1.0, 0.02);
        EXPECT_LT(std::fabs(motion[3][k]), 5.0F) << "degrees per second";
    }
}

}  // namespace
