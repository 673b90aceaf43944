#include "core/sample_rate_codes.h"

#include <array>
#include <cstddef>

namespace {

// Hz by code: code 0 is 16000 Hz, code 6 is 250 Hz.
constexpr std::array<std::int32_t, 7> kRateHzByCode = {16000, 8000, 4000, 2000, 1000, 500, 250};

}  // namespace

std::int32_t sampleFrequencyToHz(std::uint8_t code) {
    return code < kRateHzByCode.size() ? kRateHzByCode[code] : -1;
}

std::optional<std::uint8_t> findRateCode(std::int32_t rateHz) {
    for (std::size_t code = 0; code < kRateHzByCode.size(); ++code) {
        if (kRateHzByCode[code] == rateHz) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}
