// How well each electrode touches the scalp, and what that does to its
// signal. The effects are fixed physical figures, not tuning knobs, so that a
// signal check can be tested against them without being fitted to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxsim::detail {

enum class Contact : std::uint8_t {
    Good,  // the signal as the generator makes it
    Poor,  // broadband noise x4, 100 uV of line pickup, an offset wandering ~50 uV/s
    Off,   // the input sits at the positive rail of the device's range
    Flat,  // off, with an input held flat within 1 uV
};

// A poor contact's effects on the electrode's input.
constexpr float kPoorNoiseFactor = 4.0F;
constexpr float kPoorLineMicrovolts = 100.0F;       // amplitude of the line pickup
constexpr double kPoorWanderMicrovoltsPerS = 50.0;  // speed of the offset's wander
constexpr float kFlatMicrovolts = 0.4F;             // a flat input stays within +-this

// The name of a state as vx_sim reads and writes it: "good", "poor", "off", "flat".
const char* contactName(Contact contact);

// The states of "good poor off ..." (names one space apart, electrode 1
// first); null for a text with an unknown name. Fewer names than electrodes
// leave the rest good.
std::optional<std::vector<Contact>> parseContacts(const std::string& text);

// The state of electrode `index` (from 0) in `contacts`: good beyond its end.
Contact contactOf(const std::vector<Contact>& contacts, std::size_t index);

// The states of `count` electrodes as names one space apart.
std::string contactText(const std::vector<Contact>& contacts, std::size_t count);

}  // namespace vxsim::detail
