#include "device/device_info.h"

#include <algorithm>
#include <iterator>

#include "core/core_init.h"
#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "device/device_models.h"
#include "mex_api/mex_failure.h"
#include "mex_api/result_builders.h"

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

mxArray* batteryToStruct(const BatteryInfoRecord& battery) {
    return makeResult({
        {"is_charger_connected", makeFlag(battery.charger_connected != 0)},
        {"is_charging", makeFlag(battery.charging != 0)},
        {"level", makeNumber(battery.level)},
    });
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

mxArray* deviceInfoToStruct(const DeviceInfoRecord& record) {
    // The record is the SDK's: every field is copied before the configuration
    // query calls into the SDK again.
    const std::uint8_t model = record.model;
    const CoreVersion firmware = record.firmware_version;
    const CoreVersion hardware = record.hardware_version;
    const std::uint64_t serial = record.serial_number;
    const std::int32_t packet = record.samples_per_packet;

    const double samples = samplesPerPacket(packet);
    return makeResult({
        {"device_model", makeNamedCode(deviceModel(model).name, model)},
        {"firmware_version", versionToStruct(firmware)},
        {"hardware_version", versionToStruct(hardware)},
        {"sample_per_packet", makeNumber(samples)},
        {"serial_number", makeCount(serial)},
    });
}

mxArray* featuresToStruct(const VxDeviceFeatures* features) {
    return makeResult({
        {"electrode_count", makeNumber(vx_core_device_features_electrode_count(features))},
        {"has_accel", makeFlag(vx_core_device_features_has_accel(features) != 0)},
        {"has_gyro", makeFlag(vx_core_device_features_has_gyro(features) != 0)},
        {"is_bipolar", makeFlag(vx_core_device_features_is_bipolar(features) != 0)},
    });
}

mxArray* handleGetDeviceInfo(const mxArray*) {
    return makeResult({{"device_info", deviceInfoToStruct(requireDeviceInfo())}});
}

mxArray* handleGetDeviceFeatures(const mxArray*) {
    return makeResult({{"device_features", featuresToStruct(requireFeatures(requireDeviceInfo()))}});
}

mxArray* handleGetBatteryInfo(const mxArray*) {
    const BatteryInfoRecord battery = sdkCall(
        "vx_eeg_manager_get_battery_info", [] { return vx_eeg_manager_get_battery_info(requireConnectedManager()); });
    return makeResult({{"battery_info", batteryToStruct(battery)}});
}
