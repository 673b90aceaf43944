#include "app/stream_description.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "app/site_positions.h"
#include "device/device_models.h"

namespace {

// The radius of the head the locations are given on, millimetres.
constexpr double kHeadRadiusMm = 85.0;

// A channel kind as the conventions name it: type (the motion sensors'
// with the axis appended), unit, outlet; the toolbox's lsl_kinds.
struct ConventionKind {
    const char* type;
    const char* unit;
    LslRowOutlet outlet;
};
constexpr ConventionKind kEeg{"EEG", "microvolts", LslRowOutlet::Main};
constexpr ConventionKind kAccelerometer{"Acceleration", "g", LslRowOutlet::Motion};
constexpr ConventionKind kGyroscope{"AngularVelocity", "degrees/s", LslRowOutlet::Motion};
constexpr ConventionKind kCounter{"MISC", "samples", LslRowOutlet::Both};

// A number as MATLAB's sprintf writes it with %.<digits>g (NaN so too).
std::string formatted(int digits, double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// The spacing of the values carried at `fullScale` (MATLAB's eps).
double resolutionAt(double fullScale, bool float32) {
    if (float32) {
        const auto single = static_cast<float>(fullScale);
        return static_cast<double>(std::nextafter(single, std::numeric_limits<float>::infinity()) - single);
    }
    return std::nextafter(fullScale, std::numeric_limits<double>::infinity()) - fullScale;
}

}  // namespace

std::string electrodeSite(const DeviceInfo& info, std::size_t electrode) {
    const DeviceModel& model = deviceModel(info.modelCode);
    if (electrode < model.siteCount) {
        return model.sites[electrode];
    }
    return "E" + std::to_string(electrode + 1);
}

std::string versionText(const CoreVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

LslOutletSettings describeHeadset(const HeadsetDescription& headset, const DescriptionChoices& choices) {
    const DeviceInfo& info = headset.info;
    const std::string model = info.modelName;
    const std::string serial = std::to_string(info.serialNumber);
    // A kind the model lacks takes the last row's full scale, as the toolbox's session_model.
    const FullScale& own = deviceModel(info.modelCode).fullScale;
    const FullScale& fallback = deviceModel(static_cast<std::uint8_t>(deviceModelCount() - 1)).fullScale;
    const double eegFullScale = std::isnan(own.eegMicrovolts) ? fallback.eegMicrovolts : own.eegMicrovolts;

    LslOutletSettings settings;
    settings.name = !choices.name.empty()         ? choices.name
                    : !headset.deviceName.empty() ? headset.deviceName
                                                  : model + "-" + serial;
    settings.sourceId = model + "-" + serial;
    settings.manufacturer = "Vexora";
    settings.model = model;
    settings.rateHz = headset.rateHz;
    settings.float32 = choices.float32;
    settings.bufferS = choices.bufferS;
    // The toolbox's events go out through lsl_push_markers; the program's
    // only events are annotations, so they go out as made.
    settings.publishAnnotations = true;

    const auto add = [&](const std::string& label, const ConventionKind& kind, const std::string& type) {
        LslChannel channel;
        channel.label = label;
        channel.type = type;
        channel.unit = kind.unit;
        channel.outlet = choices.singleLayout ? LslRowOutlet::Main : kind.outlet;
        settings.channels.push_back(channel);
    };
    bool anyEeg = false;
    for (std::size_t electrode = 0; electrode < headset.enabled.size(); ++electrode) {
        if (!headset.enabled[electrode]) {
            continue;
        }
        const std::string site = electrodeSite(info, electrode);
        add(site, kEeg, kEeg.type);
        if (const std::optional<SitePosition> at = sitePosition(site, kHeadRadiusMm)) {
            LslChannel& channel = settings.channels.back();
            channel.located = true;
            channel.x = at->x;
            channel.y = at->y;
            channel.z = at->z;
        }
        anyEeg = true;
    }
    const char* const axes[] = {"X", "Y", "Z"};
    if (headset.features.hasAccel) {
        for (const char* axis : axes) {
            add(std::string("Acc") + axis, kAccelerometer, std::string(kAccelerometer.type) + axis);
        }
    }
    if (headset.features.hasGyro) {
        for (const char* axis : axes) {
            add(std::string("Gyro") + axis, kGyroscope, std::string(kGyroscope.type) + axis);
        }
    }
    add("Counter", kCounter, kCounter.type);

    const double fullScale = anyEeg ? eegFullScale : std::numeric_limits<double>::quiet_NaN();
    settings.acquisition = {
        {"serial_number", serial},
        {"firmware", versionText(info.firmwareVersion)},
        {"resolution", formatted(6, std::isnan(fullScale) ? fullScale : resolutionAt(fullScale, choices.float32))},
        {"full_scale", formatted(9, fullScale)},
    };
    settings.cap = {{"name", "Vexora " + model}, {"size", ""}, {"labelscheme", "10-20"}};
    settings.reference = {{"label", "n/a"}, {"subtracted", "no"}, {"common_average", "no"}};
    return settings;
}
