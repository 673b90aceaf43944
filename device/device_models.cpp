#include "device/device_models.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/sample_rate_codes.h"

namespace {

constexpr const char* kTernSites[] = {"AF7", "AF8", "TP9", "TP10"};
constexpr const char* kKiteSites[] = {"Fp1", "Fp2"};
constexpr const char* kRookSites[] = {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
constexpr const char* kLyxSites[] = {"Fp1", "Fp2", "AF3", "AF4", "F7", "F3",  "Fz",  "F4",  "F8",  "FC5", "FC1",
                                     "FC2", "FC6", "T7",  "C3",  "Cz", "C4",  "T8",  "CP5", "CP1", "CP2", "CP6",
                                     "P7",  "P3",  "Pz",  "P4",  "P8", "PO3", "PO4", "O1",  "Oz",  "O2"};
constexpr const char* kWren1Sites[] = {"Fp1", "Fp2", "C3", "C4", "O1", "O2"};
constexpr const char* kWrenSites[] = {"Fp1", "Fp2", "F3", "F4", "C3", "C4", "O1", "O2"};

// One row per model code; the last row answers every code beyond the table.
// Every rate of the SDK's table is at least 250 Hz, so a limit of 250 Hz
// leaves that rate only.
constexpr DeviceModel kDeviceModels[] = {
    {"TERN",
     500,
     " supports sample rates up to 500Hz.",
     8.0,
     kTernSites,
     std::size(kTernSites),
     {400000.0, 8.0, kNoSensor}},
    {"KITE",
     250,
     " only supports 250Hz sample rate.",
     8.0,
     kKiteSites,
     std::size(kKiteSites),
     {400000.0, kNoSensor, kNoSensor}},
    {"ROOK",
     250,
     " only supports 250Hz sample rate.",
     12.0,
     kRookSites,
     std::size(kRookSites),
     {187500.0, 8.0, kNoSensor}},
    {"LYX", kAnyTableRate, nullptr, 6.0, kLyxSites, std::size(kLyxSites), {187500.0, 16.0, 2000.0}},
    {"WREN1",
     500,
     " supports sample rates up to 500Hz.",
     10.0,
     kWren1Sites,
     std::size(kWren1Sites),
     {375000.0, 8.0, kNoSensor}},
    {"WREN",
     500,
     " supports sample rates up to 500Hz.",
     10.0,
     kWrenSites,
     std::size(kWrenSites),
     {375000.0, 16.0, 2000.0}},
    {"UNKNOWN", kAnyTableRate, nullptr, 6.0, nullptr, 0, {187500.0, 16.0, 2000.0}},
};

constexpr bool everyLimitHasItsMessage() {
    for (const DeviceModel& model : kDeviceModels) {
        if ((model.highestRateHz != kAnyTableRate) != (model.rateLimitMessage != nullptr)) {
            return false;
        }
    }
    return true;
}
static_assert(everyLimitHasItsMessage(), "a model has a refusal message exactly when it has a rate limit");

}  // namespace

const DeviceModel& deviceModel(std::uint8_t code) {
    return kDeviceModels[std::min(std::size_t{code}, std::size(kDeviceModels) - 1)];
}

std::size_t deviceModelCount() { return std::size(kDeviceModels); }

std::vector<std::int32_t> modelRatesHz(const DeviceModel& model) {
    std::vector<std::int32_t> rates;
    for (std::uint8_t code = 0;; ++code) {
        const std::int32_t hz = sampleFrequencyToHz(code);
        if (hz < 0) {
            break;
        }
        if (model.highestRateHz == kAnyTableRate || hz <= model.highestRateHz) {
            rates.push_back(hz);
        }
    }
    std::sort(rates.begin(), rates.end());
    return rates;
}
