// The headset family: what each model code is, what it measures, its
// full-scale ranges and how fast it may stream, plus the SDK's frequency codes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vxsim::detail {

// The full scale of each channel kind as the stream delivers it: EEG in uV
// (the ADC's full scale; the stream delivers input x gain, so the input range
// is this / gain), accelerometer in g, gyroscope in deg/s. 0: the model has
// no sensor of that kind.
struct FullScale {
    float eegUv;
    float accelG;
    float gyroDps;
};

struct ModelRow {
    std::uint8_t code;
    const char* name;
    std::uint8_t electrodeCount;
    bool hasAccel;
    bool hasGyro;
    bool isBipolar;
    std::uint8_t fastestRateCode;  // the lowest frequency code (highest rate) it accepts
    std::int32_t samplesPerPacket;
    std::array<std::uint8_t, 3> hardwareVersion;
    std::array<std::uint8_t, 3> firmwareVersion;
    const char* const* sites;  // electrodeCount 10-20 site names, in channel order
    FullScale fullScale;
    float linkLatencyMs;  // the radio link's fixed latency, from a packet's completion to the host
};

// A model's link latency (ms); codes outside the table take the widest model's.
float linkLatencyOfModel(std::uint8_t model);

// The row of a known model (codes 0 to 5), or null.
const ModelRow* findModel(std::uint8_t code);
// The model row used for unknown model codes' montage (the widest model).
const ModelRow& widestModel();

// The full scale of every kind a device of `model` may stream: the model's
// row, and for an unknown model (or a kind its row lacks, as a device whose
// features were overridden streams it) that of an unknown model code.
FullScale fullScaleOfModel(std::uint8_t model);

// Frequency codes 0..6 in Hz (16000 down to 250); 0 for any other code.
std::int32_t rateHzOfCode(std::uint8_t code);
constexpr std::uint8_t kDefaultRateCode = 6;  // 250 Hz, what every model starts at
// Whether a device of `model` accepts frequency code `code`: models 1 and 2
// 250 Hz only, 0, 4 and 5 up to 500 Hz, 3 and unknown models every rate.
bool modelAcceptsRate(std::uint8_t model, std::uint8_t code);

// Gain codes 0..5 are the multipliers 1, 2, 4, 6, 8, 12.
constexpr std::array<std::int32_t, 6> kGainMultipliers{1, 2, 4, 6, 8, 12};
constexpr std::uint8_t kUnknownGainMode = 0xFF;
// The gain code of a multiplier, or kUnknownGainMode.
std::uint8_t gainModeOfMultiplier(std::int32_t multiplier);
// The factor a gain code scales a channel by (1 for codes outside the table).
float gainFactor(std::uint8_t gainMode);

// The 10-20 name of electrode `index` of a device of `model`; electrodes
// beyond the model's montage get names "E<index+1>".
std::string_view electrodeSite(std::uint8_t model, std::size_t index, char (&scratch)[8]);

}  // namespace vxsim::detail
