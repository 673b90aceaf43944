#include "device_records.h"

#include <array>
#include <vector>

#include "model_table.h"

namespace vxsim::detail {

RosterDevice withOverrides(const RosterDevice& device, const DeviceOverrides& overrides) {
    RosterDevice reported = device;
    reported.model = overrides.model.value_or(device.model);
    reported.hardware_version = overrides.hardwareVersion.value_or(device.hardware_version);
    reported.firmware_version = overrides.firmwareVersion.value_or(device.firmware_version);
    reported.serial_number = overrides.serialNumber.value_or(device.serial_number);
    reported.samples_per_packet = overrides.samplesPerPacket.value_or(device.samples_per_packet);
    reported.electrode_count = overrides.electrodeCount.value_or(device.electrode_count);
    reported.has_accel = overrides.hasAccel.value_or(device.has_accel);
    reported.has_gyro = overrides.hasGyro.value_or(device.has_gyro);
    reported.is_bipolar = overrides.isBipolar.value_or(device.is_bipolar);
    return reported;
}

DeviceInfoRecord infoRecordOf(const RosterDevice& device) {
    DeviceInfoRecord record{};
    record.model = device.model;
    record.hardware_version =
        CoreVersion{device.hardware_version[0], device.hardware_version[1], device.hardware_version[2]};
    record.firmware_version =
        CoreVersion{device.firmware_version[0], device.firmware_version[1], device.firmware_version[2]};
    record.serial_number = device.serial_number;
    record.samples_per_packet = device.samples_per_packet;
    return record;
}

VxDeviceFeatures featuresOf(const RosterDevice& device) {
    return VxDeviceFeatures{device.electrode_count, device.has_accel, device.has_gyro, device.is_bipolar};
}

const VxDeviceFeatures* featuresOfModel(std::uint8_t model) {
    // One entry per row of the model table, made once and kept: the SDK
    // hands out pointers that stay valid.
    static const std::vector<VxDeviceFeatures> table = [] {
        std::vector<VxDeviceFeatures> rows;
        for (std::uint8_t code = 0; findModel(code) != nullptr; ++code) {
            const ModelRow& modelRow = *findModel(code);
            rows.push_back(VxDeviceFeatures{modelRow.electrodeCount, static_cast<vx_bool>(modelRow.hasAccel ? 1 : 0),
                                            static_cast<vx_bool>(modelRow.hasGyro ? 1 : 0),
                                            static_cast<vx_bool>(modelRow.isBipolar ? 1 : 0)});
        }
        return rows;
    }();
    return model < table.size() ? &table[model] : nullptr;
}

std::uint32_t streamPacketSize(std::int32_t samplesPerPacket, std::uint64_t chunkSize) {
    if (samplesPerPacket >= 1 && samplesPerPacket <= 4096) {
        return static_cast<std::uint32_t>(samplesPerPacket);
    }
    if (chunkSize >= 1 && chunkSize <= 4096) {
        return static_cast<std::uint32_t>(chunkSize);
    }
    return 25;
}

}  // namespace vxsim::detail
