#include "signal_generator.h"

#include <cmath>
#include <string_view>

namespace vxsim::detail {
namespace {

constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kAlphaHz = 10.0;
constexpr float kAlphaMicrovolts = 22.0F;
constexpr float kNoiseMicrovolts = 4.5F;  // pink filter gain ~1.4: about 6 uV RMS

// How strongly each scalp region shows alpha and picks up blinks; the longest
// matching prefix of the site name wins.
struct RegionWeights {
    const char* prefix;
    float alpha;
    float blink;
};
constexpr RegionWeights kRegions[] = {
    {"Fp", 0.15F, 1.00F}, {"AF", 0.20F, 0.80F}, {"FC", 0.35F, 0.25F}, {"F", 0.30F, 0.50F},
    {"TP", 0.55F, 0.05F}, {"T", 0.40F, 0.10F},  {"CP", 0.65F, 0.05F}, {"C", 0.50F, 0.10F},
    {"PO", 1.00F, 0.00F}, {"P", 0.85F, 0.02F},  {"O", 1.00F, 0.00F},
};
constexpr RegionWeights kUnplaced{"", 0.50F, 0.10F};

const RegionWeights& regionOf(std::string_view site) {
    const RegionWeights* best = &kUnplaced;
    std::size_t bestLength = 0;
    for (const RegionWeights& region : kRegions) {
        const std::string_view prefix(region.prefix);
        if (prefix.size() > bestLength && site.substr(0, prefix.size()) == prefix) {
            best = &region;
            bestLength = prefix.size();
        }
    }
    return *best;
}

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t seedState(std::uint64_t seed, std::uint64_t stream) {
    const std::uint64_t state = splitmix64(seed ^ splitmix64(stream));
    return state != 0 ? state : 0x2545F4914F6CDD1DULL;  // xorshift must not start at zero
}

// xorshift64*: fast, and good enough for noise that only has to look random.
std::uint64_t nextRandom(std::uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
}

float uniformSigned(std::uint64_t& state) {  // in [-1, 1)
    return static_cast<float>(nextRandom(state) >> 40) * (2.0F / 16777216.0F) - 1.0F;
}

double uniformUnit(std::uint64_t& state) {  // in [0, 1)
    return static_cast<double>(nextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}

// sin(2 pi f t) for sample `index`, computed from the index so that it never drifts.
double cycle(double frequencyHz, std::uint64_t index, double rateHz) {
    const double turns = frequencyHz * static_cast<double>(index) / rateHz;
    return kTwoPi * (turns - std::floor(turns));
}

}  // namespace

SignalGenerator::SignalGenerator(std::uint64_t seed, const std::vector<std::string>& sites, std::int32_t rateHz,
                                 double lineFrequencyHz, const std::vector<Contact>& contacts)
    : seed_(seed),
      rateHz_(rateHz > 0 ? rateHz : 250),
      lineHz_(lineFrequencyHz),
      blinkRng_(seedState(seed, 0xB1E4)),
      motionRng_(seedState(seed, 0x3070)) {
    // The 1/f background's three leaky integrators, made for 250 Hz: at
    // another rate each keeps its corner frequency and its variance, so the
    // background's spectrum (what lies in the EEG band) is the same at every
    // rate and the samples at 250 Hz are exactly those of the 250 Hz design.
    constexpr double kPoles250[3] = {0.99765, 0.96300, 0.57000};
    constexpr double kGains250[3] = {0.0990460, 0.2965164, 1.0526913};
    for (std::size_t i = 0; i < 3; ++i) {
        const double pole = std::pow(kPoles250[i], 250.0 / rateHz_);
        pinkPole_[i] = static_cast<float>(pole);
        pinkGain_[i] =
            static_cast<float>(kGains250[i] * std::sqrt((1.0 - pole * pole) / (1.0 - kPoles250[i] * kPoles250[i])));
    }
    std::uint64_t layoutRng = seedState(seed, 0x5173);
    electrodes_.reserve(sites.size());
    for (std::size_t e = 0; e < sites.size(); ++e) {
        const RegionWeights& region = regionOf(sites[e]);
        const double phase = 0.6 * uniformUnit(layoutRng);
        Electrode electrode{};
        electrode.alphaSin = static_cast<float>(kAlphaMicrovolts * region.alpha * std::cos(phase));
        electrode.alphaCos = static_cast<float>(kAlphaMicrovolts * region.alpha * std::sin(phase));
        // A good contact picks up 2 to 4 uV of mains: below the EEG band's power between blinks.
        electrode.line = static_cast<float>(2.0 + 2.0 * uniformUnit(layoutRng));
        electrode.blink = region.blink;
        electrode.noise = static_cast<float>(kNoiseMicrovolts * (0.8 + 0.4 * uniformUnit(layoutRng)));
        electrode.rng = seedState(seed, 0x1000 + e);
        electrode.goodLine = electrode.line;
        electrode.goodNoise = electrode.noise;
        applyContact(electrode, e, contactOf(contacts, e));
        electrodes_.push_back(electrode);
    }
    blinkStart_ = static_cast<std::uint64_t>(rateHz_ * (1.5 + 3.0 * uniformUnit(blinkRng_)));
    blinkLength_ = static_cast<std::uint64_t>(rateHz_ * 0.3) + 1;
    blinkAmplitude_ = static_cast<float>(110.0 + 60.0 * uniformUnit(blinkRng_));
}

void SignalGenerator::applyContact(Electrode& electrode, std::size_t index, Contact contact) {
    electrode.contact = contact;
    electrode.line = electrode.goodLine;
    electrode.noise = electrode.goodNoise;
    electrode.offset = 0.0;
    electrode.offsetStep = 0.0;
    if (contact == Contact::Poor) {
        // Drawn from a stream of its own, so the good electrodes' samples stay as they were.
        electrode.wanderRng = seedState(seed_, 0x2000 + index);
        electrode.line = kPoorLineMicrovolts;
        electrode.noise *= kPoorNoiseFactor;
        const double step = kPoorWanderMicrovoltsPerS / rateHz_;
        electrode.offsetStep = uniformUnit(electrode.wanderRng) < 0.5 ? step : -step;
        electrode.turnAt =
            sample_ + static_cast<std::uint64_t>(rateHz_ * (1.0 + 3.0 * uniformUnit(electrode.wanderRng)));
    }
}

void SignalGenerator::setContacts(const std::vector<Contact>& contacts) {
    for (std::size_t e = 0; e < electrodes_.size(); ++e) {
        const Contact contact = contactOf(contacts, e);
        if (contact != electrodes_[e].contact) {
            applyContact(electrodes_[e], e, contact);
        }
    }
}

void SignalGenerator::fillCommon(std::size_t count) {
    alphaSin_.resize(count);
    alphaCos_.resize(count);
    line_.resize(count);
    blink_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t index = sample_ + k;
        // Waxing and waning: two slow, incommensurate swells, never below 0.1.
        const double envelope =
            0.55 + 0.30 * std::sin(cycle(0.11, index, rateHz_)) + 0.15 * std::sin(cycle(0.043, index, rateHz_) + 1.3);
        const double alpha = cycle(kAlphaHz, index, rateHz_);
        alphaSin_[k] = static_cast<float>(envelope * std::sin(alpha));
        alphaCos_[k] = static_cast<float>(envelope * std::cos(alpha));
        line_[k] = static_cast<float>(std::sin(cycle(lineHz_, index, rateHz_)));

        float blink = 0.0F;
        if (index >= blinkStart_) {
            const std::uint64_t into = index - blinkStart_;
            if (into < blinkLength_) {
                const double shape =
                    0.5 * (1.0 - std::cos(kTwoPi * static_cast<double>(into) / static_cast<double>(blinkLength_)));
                blink = static_cast<float>(blinkAmplitude_ * shape);
            } else {
                blinkStart_ = index + static_cast<std::uint64_t>(rateHz_ * (2.0 + 5.0 * uniformUnit(blinkRng_)));
                blinkAmplitude_ = static_cast<float>(110.0 + 60.0 * uniformUnit(blinkRng_));
            }
        }
        blink_[k] = blink;
    }
}

void SignalGenerator::fillMotion(std::size_t count, float* const* motion) {
    constexpr double kDegreesPerRadian = 57.29577951308232;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t index = sample_ + k;
        const double pitch = cycle(0.05, index, rateHz_);
        const double roll = cycle(0.031, index, rateHz_) + 0.4;
        const double x = 0.05 * std::sin(pitch);
        const double y = -0.03 + 0.02 * std::sin(roll);
        const double z = std::sqrt(1.0 - x * x - y * y);
        const float values[6] = {
            static_cast<float>(x) + 0.003F * uniformSigned(motionRng_),
            static_cast<float>(y) + 0.003F * uniformSigned(motionRng_),
            static_cast<float>(z) + 0.003F * uniformSigned(motionRng_),
            static_cast<float>(kDegreesPerRadian * 0.05 * kTwoPi * 0.05 * std::cos(pitch)) +
                0.15F * uniformSigned(motionRng_),
            static_cast<float>(kDegreesPerRadian * 0.02 * kTwoPi * 0.031 * std::cos(roll)) +
                0.15F * uniformSigned(motionRng_),
            0.15F * uniformSigned(motionRng_),
        };
        for (std::size_t axis = 0; axis < 6; ++axis) {
            if (motion[axis] != nullptr) {
                motion[axis][k] = values[axis];
            }
        }
    }
}

// The poor contact's offset at sample `index`: it turns every 1 to 4 s, and
// back towards 0 once it has wandered 500 uV away, so it never runs off.
float SignalGenerator::wander(Electrode& electrode, std::uint64_t index) {
    constexpr double kReachMicrovolts = 500.0;
    if (index >= electrode.turnAt || std::fabs(electrode.offset + electrode.offsetStep) > kReachMicrovolts) {
        electrode.offsetStep = -electrode.offsetStep;
        electrode.turnAt = index + static_cast<std::uint64_t>(rateHz_ * (1.0 + 3.0 * uniformUnit(electrode.wanderRng)));
    }
    electrode.offset += electrode.offsetStep;
    return static_cast<float>(electrode.offset);
}

void SignalGenerator::next(std::size_t count, float* const* electrodes, float* const* motion) {
    fillCommon(count);
    for (std::size_t e = 0; e < electrodes_.size(); ++e) {
        Electrode& electrode = electrodes_[e];
        float* out = electrodes[e];
        if (electrode.contact == Contact::Flat) {
            for (std::size_t k = 0; k < count; ++k) {
                out[k] = kFlatMicrovolts * uniformSigned(electrode.rng);
            }
            continue;
        }
        for (std::size_t k = 0; k < count; ++k) {
            // 1/f background: white noise through three leaky integrators.
            const float white = uniformSigned(electrode.rng);
            electrode.pink0 = pinkPole_[0] * electrode.pink0 + white * pinkGain_[0];
            electrode.pink1 = pinkPole_[1] * electrode.pink1 + white * pinkGain_[1];
            electrode.pink2 = pinkPole_[2] * electrode.pink2 + white * pinkGain_[2];
            const float pink = electrode.pink0 + electrode.pink1 + electrode.pink2 + white * 0.1848F;
            out[k] = electrode.alphaSin * alphaSin_[k] + electrode.alphaCos * alphaCos_[k] + electrode.line * line_[k] +
                     electrode.blink * blink_[k] + electrode.noise * pink;
            if (electrode.contact == Contact::Poor) {
                out[k] += wander(electrode, sample_ + k);
            }
        }
    }
    if (motion != nullptr) {
        fillMotion(count, motion);
    }
    sample_ += count;
}

}  // namespace vxsim::detail
