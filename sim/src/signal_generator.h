// Synthetic EEG and motion signals for the stream thread: per electrode a
// 10 Hz alpha rhythm that waxes and wanes (strongest over the back of the
// head), 1/f background noise, mains interference, and occasional eye blinks
// on the frontal sites; a head at rest for the motion sensors. An electrode in
// poor contact is noisier, picks up the line and wanders; one held flat
// barely moves (electrode_contact.h). The output is a pure function of the
// seed, the montage, the rate and the contacts: two generators made alike
// produce the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "electrode_contact.h"

namespace vxsim::detail {

class SignalGenerator {
public:
    // `sites` are 10-20 names ("Fp1", "O2", ...) that place each electrode.
    // `contacts` gives each electrode's contact (good beyond its end); an
    // electrode that is off gets its good signal here, as the rail is the
    // amplifier's business (PacketBuilder).
    SignalGenerator(std::uint64_t seed, const std::vector<std::string>& sites, std::int32_t rateHz,
                    double lineFrequencyHz, const std::vector<Contact>& contacts = {});

    std::size_t electrodeCount() const { return electrodes_.size(); }

    // The next `count` samples. electrodes[e] receives electrode e in
    // microvolts; motion (null to skip) receives accelerometer x, y, z in g and
    // gyroscope x, y, z in degrees per second. Not thread-safe: one caller.
    void next(std::size_t count, float* const* electrodes, float* const* motion);

    // The contacts from the next sample on (a scheduled change while the
    // stream runs); electrodes beyond `contacts` become good.
    void setContacts(const std::vector<Contact>& contacts);

private:
    struct Electrode {
        float alphaSin;  // alpha amplitude times the cosine/sine of its phase offset
        float alphaCos;
        float line;
        float blink;
        float noise;
        float goodLine;  // line and noise with a good contact
        float goodNoise;
        std::uint64_t rng;
        Contact contact = Contact::Good;
        // A poor contact's offset: it moves at a steady speed and turns at
        // seeded moments, so its drift is that speed whatever the window.
        double offset = 0.0;
        double offsetStep = 0.0;  // microvolts per sample, either sign
        std::uint64_t turnAt = 0;
        std::uint64_t wanderRng = 0;
        float pink0 = 0.0F, pink1 = 0.0F, pink2 = 0.0F;
    };

    void applyContact(Electrode& electrode, std::size_t index, Contact contact);
    void fillCommon(std::size_t count);
    float wander(Electrode& electrode, std::uint64_t index);
    void fillMotion(std::size_t count, float* const* motion);

    std::vector<Electrode> electrodes_;
    std::uint64_t seed_;
    double rateHz_;
    double lineHz_;
    float pinkPole_[3] = {};  // the 1/f background's filters at this rate
    float pinkGain_[3] = {};
    std::uint64_t sample_ = 0;  // index of the next sample since the generator was made

    // Blinks: one shared process, seen by each electrode with its own weight.
    std::uint64_t blinkRng_;
    std::uint64_t blinkStart_ = 0;
    std::uint64_t blinkLength_ = 1;
    float blinkAmplitude_ = 0.0F;

    std::uint64_t motionRng_;

    // Per-call scratch: the components every electrode mixes.
    std::vector<float> alphaSin_, alphaCos_, line_, blink_;
};

}  // namespace vxsim::detail
