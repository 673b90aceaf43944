#include "core/sample_rate_codes.h"

#include <cstddef>
#include <iterator>

namespace {

// Hz by code: code 0 is 16000 Hz, code 6 is 250 Hz.
constexpr std::int32_t kRateHzByCode[] = {16000, 8000, 4000, 2000, 1000, 500, 250};

}  // namespace

std::int32_t sampleFrequencyToHz(std::uint8_t code) {
    return code < std::size(kRateHzByCode) ? kRateHzByCode[code] : -1;
}

std::optional<std::uint8_t> findRateCode(std::int32_t rateHz) {
    for (std::size_t code = 0; code < std::size(kRateHzByCode); ++code) {
        if (kRateHzByCode[code] == rateHz) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}
