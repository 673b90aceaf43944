#include "device/device_info.h"

#include <array>

#include "core/core_init.h"
#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "gateway/matlab/mex_failure.h"
#include "gateway/matlab/result_builders.h"

namespace {

// One row per model code; the last row answers every code beyond the table.
constexpr std::array<DeviceModel, 7> kDeviceModels{{
    {"TERN", RateLimit::UpTo500Hz},
    {"KITE", RateLimit::Only250Hz},
    {"ROOK", RateLimit::Only250Hz},
    {"LYX", RateLimit::AnyTableRate},
    {"WREN1", RateLimit::UpTo500Hz},
    {"WREN", RateLimit::UpTo500Hz},
    {"UNKNOWN", RateLimit::AnyTableRate},
}};

// Packet sizes the record may report as they are; anything else is taken
// from the core's configured chunk size when that is usable.
constexpr std::int32_t kMaxSamplesPerPacket = 4096;

double samplesPerPacket(std::int32_t fromRecord) {
    if (fromRecord >= 1 && fromRecord <= kMaxSamplesPerPacket) {
        return fromRecord;
    }
    CoreConfig config{};
    const SdkStatus status =
        toSdkStatus(sdkCall("vx_core_get_config", [&] { return vx_core_get_config(&config); }));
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

mxArray* singleFieldResult(const char* name, mxArray* value) {
    mxArray* result = makeResultStruct({name});
    mxSetField(result, 0, name, value);
    return result;
}

}  // namespace

const DeviceModel& deviceModel(std::uint8_t code) {
    return code < kDeviceModels.size() ? kDeviceModels[code] : kDeviceModels.back();
}

std::string deviceModelName(std::uint8_t code) { return deviceModel(code).name; }

const VxDeviceFeatures* fetchFeatures(const DeviceInfoRecord& record) {
    return sdkCall("vx_core_device_features_get", [&] { return vx_core_device_features_get(&record); });
}

const DeviceInfoRecord& requireDeviceInfo() {
    const DeviceInfoRecord* info = sdkCall("vx_eeg_manager_get_device_info", [] {
        return vx_eeg_manager_get_device_info(requireConnectedManager());
    });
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
    mxArray* result = makeResultStruct(
        {"device_model", "firmware_version", "hardware_version", "sample_per_packet", "serial_number"});
    mxSetField(result, 0, "device_model", makeNamedCode(deviceModelName(model), model));
    mxSetField(result, 0, "firmware_version", versionToStruct(firmware));
    mxSetField(result, 0, "hardware_version", versionToStruct(hardware));
    mxSetField(result, 0, "sample_per_packet", makeNumber(samples));
    mxSetField(result, 0, "serial_number", makeCount(serial));
    return result;
}

mxArray* featuresToStruct(const VxDeviceFeatures* features) {
    const std::uint8_t electrodes = vx_core_device_features_electrode_count(features);
    const bool accel = vx_core_device_features_has_accel(features) != 0;
    const bool gyro = vx_core_device_features_has_gyro(features) != 0;
    const bool bipolar = vx_core_device_features_is_bipolar(features) != 0;
    mxArray* result = makeResultStruct({"electrode_count", "has_accel", "has_gyro", "is_bipolar"});
    mxSetField(result, 0, "electrode_count", makeNumber(electrodes));
    mxSetField(result, 0, "has_accel", makeFlag(accel));
    mxSetField(result, 0, "has_gyro", makeFlag(gyro));
    mxSetField(result, 0, "is_bipolar", makeFlag(bipolar));
    return result;
}

mxArray* batteryToStruct(const BatteryInfoRecord& battery) {
    mxArray* result = makeResultStruct({"is_charger_connected", "is_charging", "level"});
    mxSetField(result, 0, "is_charger_connected", makeFlag(battery.charger_connected != 0));
    mxSetField(result, 0, "is_charging", makeFlag(battery.charging != 0));
    mxSetField(result, 0, "level", makeNumber(battery.level));
    return result;
}

mxArray* handleGetDeviceInfo(const mxArray*) {
    return singleFieldResult("device_info", deviceInfoToStruct(requireDeviceInfo()));
}

mxArray* handleGetDeviceFeatures(const mxArray*) {
    return singleFieldResult("device_features", featuresToStruct(requireFeatures(requireDeviceInfo())));
}

mxArray* handleGetBatteryInfo(const mxArray*) {
    const BatteryInfoRecord battery = sdkCall("vx_eeg_manager_get_battery_info", [] {
        return vx_eeg_manager_get_battery_info(requireConnectedManager());
    });
    return singleFieldResult("battery_info", batteryToStruct(battery));
}
