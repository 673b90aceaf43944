// The description vx_lsl_app publishes: what vx_lsl_open makes of the
// connected headset (toolbox/vx_lsl_open.m), in C++: the stream's rows in
// the device's order (the enabled electrodes, the accelerometer's and the
// gyroscope's axes, the counter) with the XDF meta-data conventions' types,
// units and locations, the cap, the reference and the acquisition. The LSL
// tier records both and compares them field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/device_info.h"
#include "lsl/lsl_outlet.h"

struct HeadsetDescription {
    std::string deviceName;  // as the scan names it
    DeviceInfo info;
    DeviceFeatures features;
    std::vector<bool> enabled;  // per electrode
    double rateHz = 0.0;
};

struct DescriptionChoices {
    std::string name;  // empty: the device's name
    std::int32_t bufferS = LslOutletSettings::kDefaultBufferS;
    bool singleLayout = false;
    bool float32 = false;
};

// The electrode's 10-20 site as the model names it (E<n> beyond its sites).
std::string electrodeSite(const DeviceInfo& info, std::size_t electrode);
// "major.minor.patch".
std::string versionText(const CoreVersion& version);

LslOutletSettings describeHeadset(const HeadsetDescription& headset, const DescriptionChoices& choices);
