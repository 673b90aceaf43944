#include "model_table.h"

#include <cstdio>

namespace vxsim::detail {
namespace {

constexpr const char* kTernSites[] = {"AF7", "AF8", "TP9", "TP10"};
constexpr const char* kKiteSites[] = {"Fp1", "Fp2"};
constexpr const char* kRookSites[] = {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
constexpr const char* kLyxSites[] = {"Fp1", "Fp2", "AF3", "AF4", "F7", "F3",  "Fz",  "F4",  "F8",  "FC5", "FC1",
                                     "FC2", "FC6", "T7",  "C3",  "Cz", "C4",  "T8",  "CP5", "CP1", "CP2", "CP6",
                                     "P7",  "P3",  "Pz",  "P4",  "P8", "PO3", "PO4", "O1",  "Oz",  "O2"};
constexpr const char* kWren1Sites[] = {"Fp1", "Fp2", "C3", "C4", "O1", "O2"};
constexpr const char* kWrenSites[] = {"Fp1", "Fp2", "F3", "F4", "C3", "C4", "O1", "O2"};

// code, name, electrodes, accel, gyro, bipolar, fastest code, samples/packet, hw, fw, sites,
// full scale {EEG uV, accel g, gyro deg/s}, link latency (ms)
constexpr std::array<ModelRow, 6> kModels{{
    {0, "TERN", 4, true, false, false, 5, 25, {1, 2, 0}, {3, 6, 1}, kTernSites, {400000.0F, 8.0F, 0.0F}, 8.0F},
    {1, "KITE", 2, false, false, true, 6, 25, {1, 0, 3}, {2, 4, 0}, kKiteSites, {400000.0F, 0.0F, 0.0F}, 8.0F},
    {2, "ROOK", 8, true, false, false, 6, 25, {2, 1, 0}, {3, 1, 4}, kRookSites, {187500.0F, 8.0F, 0.0F}, 12.0F},
    {3, "LYX", 32, true, true, false, 0, 50, {4, 0, 2}, {5, 2, 0}, kLyxSites, {187500.0F, 16.0F, 2000.0F}, 6.0F},
    {4, "WREN1", 6, true, false, false, 5, 25, {1, 1, 0}, {3, 0, 9}, kWren1Sites, {375000.0F, 8.0F, 0.0F}, 10.0F},
    {5, "WREN", 8, true, true, false, 5, 25, {2, 0, 1}, {4, 3, 2}, kWrenSites, {375000.0F, 16.0F, 2000.0F}, 10.0F},
}};

// What a model code outside the table streams at.
constexpr FullScale kUnknownModelFullScale{187500.0F, 16.0F, 2000.0F};

static_assert(std::size(kTernSites) == 4 && std::size(kKiteSites) == 2 && std::size(kRookSites) == 8 &&
                  std::size(kLyxSites) == 32 && std::size(kWren1Sites) == 6 && std::size(kWrenSites) == 8,
              "every model has one site per electrode");

constexpr std::array<std::int32_t, 7> kRatesHz{16000, 8000, 4000, 2000, 1000, 500, 250};

}  // namespace

const ModelRow* findModel(std::uint8_t code) {
    for (const ModelRow& model : kModels) {
        if (model.code == code) {
            return &model;
        }
    }
    return nullptr;
}

const ModelRow& widestModel() { return kModels[3]; }

FullScale fullScaleOfModel(std::uint8_t model) {
    const ModelRow* modelRow = findModel(model);
    if (modelRow == nullptr) {
        return kUnknownModelFullScale;
    }
    const FullScale& own = modelRow->fullScale;
    const auto orUnknown = [](float value, float unknown) { return value > 0.0F ? value : unknown; };
    return {orUnknown(own.eegUv, kUnknownModelFullScale.eegUv), orUnknown(own.accelG, kUnknownModelFullScale.accelG),
            orUnknown(own.gyroDps, kUnknownModelFullScale.gyroDps)};
}

float linkLatencyOfModel(std::uint8_t model) {
    const ModelRow* modelRow = findModel(model);
    return modelRow != nullptr ? modelRow->linkLatencyMs : widestModel().linkLatencyMs;
}

std::int32_t rateHzOfCode(std::uint8_t code) { return code < kRatesHz.size() ? kRatesHz[code] : 0; }

bool modelAcceptsRate(std::uint8_t model, std::uint8_t code) {
    if (code >= kRatesHz.size()) {
        return false;
    }
    const ModelRow* modelRow = findModel(model);
    const std::uint8_t fastest = modelRow != nullptr ? modelRow->fastestRateCode : 0;
    return code >= fastest;
}

std::uint8_t gainModeOfMultiplier(std::int32_t multiplier) {
    for (std::size_t code = 0; code < kGainMultipliers.size(); ++code) {
        if (kGainMultipliers[code] == multiplier) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return kUnknownGainMode;
}

float gainFactor(std::uint8_t gainMode) {
    return gainMode < kGainMultipliers.size() ? static_cast<float>(kGainMultipliers[gainMode]) : 1.0F;
}

std::string_view electrodeSite(std::uint8_t model, std::size_t index, char (&scratch)[8]) {
    const ModelRow* modelRow = findModel(model);
    const ModelRow& montage = modelRow != nullptr ? *modelRow : widestModel();
    if (index < montage.electrodeCount) {
        return montage.sites[index];
    }
    std::snprintf(scratch, sizeof scratch, "E%u", static_cast<unsigned>(index + 1));
    return scratch;
}

}  // namespace vxsim::detail
