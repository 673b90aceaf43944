// The SDK's device-feature functions.
#include "device_records.h"
#include "sdk_entry.h"
#include "world.h"

using vxsim::detail::sdkEntry;
using vxsim::detail::SdkFunction;

namespace {

const VxDeviceFeatures* featuresOfRecord(const DeviceInfoRecord* info) {
    if (info == nullptr) {
        return nullptr;
    }
    vxsim::detail::World& w = vxsim::detail::world();
    std::vector<std::shared_ptr<vxsim::detail::SimManager>> managers;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        for (const auto& entry : w.managers) {
            managers.push_back(entry.second);
        }
    }
    for (const auto& manager : managers) {
        if (const VxDeviceFeatures* features = manager->featuresFor(info)) {
            return features;
        }
    }
    return vxsim::detail::featuresOfModel(info->model);
}

// One byte of a features handle; 0 for a null handle.
template <typename Byte>
Byte featureOf(SdkFunction function, const VxDeviceFeatures* features, Byte VxDeviceFeatures::*field) {
    return sdkEntry<Byte>(function, [=] { return features != nullptr ? features->*field : Byte{0}; });
}

}  // namespace

extern "C" {

VXCORE_API const VxDeviceFeatures* vx_core_device_features_get(const DeviceInfoRecord* info) {
    return sdkEntry<const VxDeviceFeatures*>(SdkFunction::FeaturesGet, [info] { return featuresOfRecord(info); });
}

VXCORE_API uint8_t vx_core_device_features_electrode_count(const VxDeviceFeatures* features) {
    return featureOf(SdkFunction::FeaturesElectrodeCount, features, &VxDeviceFeatures::electrodeCount);
}

VXCORE_API vx_bool vx_core_device_features_has_accel(const VxDeviceFeatures* features) {
    return featureOf(SdkFunction::FeaturesHasAccel, features, &VxDeviceFeatures::hasAccel);
}

VXCORE_API vx_bool vx_core_device_features_has_gyro(const VxDeviceFeatures* features) {
    return featureOf(SdkFunction::FeaturesHasGyro, features, &VxDeviceFeatures::hasGyro);
}

VXCORE_API vx_bool vx_core_device_features_is_bipolar(const VxDeviceFeatures* features) {
    return featureOf(SdkFunction::FeaturesIsBipolar, features, &VxDeviceFeatures::isBipolar);
}

}  // extern "C"
