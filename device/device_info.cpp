#include "device/device_info.h"

#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "device/device_models.h"

namespace {

// Packet sizes the record may report as they are; anything else is taken
// from the core's configured chunk size when that is usable.
constexpr std::int32_t kMaxSamplesPerPacket = 4096;

double samplesPerPacket(std::int32_t fromRecord) {
    if (fromRecord >= 1 && fromRecord <= kMaxSamplesPerPacket) {
        return fromRecord;
    }
    CoreConfig config{};
    const SdkStatus status = toSdkStatus(sdkCall("vx_core_get_config", [&] { return vx_core_get_config(&config); }));
    const auto configured = static_cast<std::int32_t>(static_cast<std::uint32_t>(config.chunk_size));
    if (status == SdkStatus::Ok && configured > 0) {
        return configured;
    }
    return fromRecord;
}

const VxDeviceFeatures* requireFeatures(const DeviceInfoRecord& record) {
    const VxDeviceFeatures* features = fetchFeatures(record);
    if (features == nullptr) {
        raiseError("vexora:mex:runtimeError", "vx_core_device_features_get returned null.");
    }
    return features;
}

}  // namespace

const VxDeviceFeatures* fetchFeatures(const DeviceInfoRecord& record) {
    return sdkCall("vx_core_device_features_get", [&] { return vx_core_device_features_get(&record); });
}

const DeviceInfoRecord& requireDeviceInfo() {
    const DeviceInfoRecord* info = sdkCall("vx_eeg_manager_get_device_info",
                                           [] { return vx_eeg_manager_get_device_info(requireConnectedManager()); });
    if (info == nullptr) {
        raiseError("vexora:mex:runtimeError", "vx_eeg_manager_get_device_info returned null.");
    }
    return *info;
}

DeviceInfo readDeviceInfo(const DeviceInfoRecord& record) {
    // The record is the SDK's: every field is copied before the configuration
    // query calls into the SDK again.
    const std::uint8_t model = record.model;
    const CoreVersion firmware = record.firmware_version;
    const CoreVersion hardware = record.hardware_version;
    const std::uint64_t serial = record.serial_number;
    const std::int32_t packet = record.samples_per_packet;

    const double samples = samplesPerPacket(packet);
    return {model, deviceModel(model).name, firmware, hardware, samples, serial};
}

DeviceFeatures readFeatures(const VxDeviceFeatures* features) {
    // A braced list runs its initialisers in order: the accessors' order.
    return {
        vx_core_device_features_electrode_count(features),
        vx_core_device_features_has_accel(features) != 0,
        vx_core_device_features_has_gyro(features) != 0,
        vx_core_device_features_is_bipolar(features) != 0,
    };
}

DeviceInfo deviceInfo() { return readDeviceInfo(requireDeviceInfo()); }

DeviceFeatures deviceFeatures() { return readFeatures(requireFeatures(requireDeviceInfo())); }

BatteryInfo batteryInfo() {
    const BatteryInfoRecord battery = sdkCall(
        "vx_eeg_manager_get_battery_info", [] { return vx_eeg_manager_get_battery_info(requireConnectedManager()); });
    return {battery.charger_connected != 0, battery.charging != 0, battery.level};
}
