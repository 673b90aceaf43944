#include "default_roster.h"

#include <cstdio>

#include "model_table.h"

namespace vxsim::detail {
namespace {

struct RosterRow {
    std::uint8_t model;
    std::uint16_t suffix;  // last two bytes of the MAC address, also in the name
    std::uint64_t serial;
};

constexpr RosterRow kDefaultRoster[] = {
    {0, 0x3F1A, 3101200417}, {1, 0x52C7, 3110400388}, {2, 0x08D3, 3120900051}, {3, 0x91E4, 3131100902},
    {4, 0x6B25, 3140300276}, {5, 0xC40E, 3150700733}, {5, 0xC471, 3150700734},
};

}  // namespace

RosterDevice deviceOfModel(std::uint8_t model, std::uint16_t suffix, std::uint64_t serial) {
    const ModelRow* modelRow = findModel(model);
    const ModelRow& row = modelRow != nullptr ? *modelRow : widestModel();
    RosterDevice device;
    char text[32];
    std::snprintf(text, sizeof text, "%s-%04X", modelRow != nullptr ? modelRow->name : "UNKNOWN",
                  static_cast<unsigned>(suffix));
    device.name = text;
    std::snprintf(text, sizeof text, "C4:7D:2E:%02X:%02X:%02X", static_cast<unsigned>(0x10 + model),
                  static_cast<unsigned>(suffix >> 8), static_cast<unsigned>(suffix & 0xFF));
    device.mac_address = text;
    device.model = model;
    device.hardware_version = row.hardwareVersion;
    device.firmware_version = row.firmwareVersion;
    device.serial_number = serial;
    device.samples_per_packet = row.samplesPerPacket;
    device.electrode_count = row.electrodeCount;
    device.has_accel = row.hasAccel ? 1 : 0;
    device.has_gyro = row.hasGyro ? 1 : 0;
    device.is_bipolar = row.isBipolar ? 1 : 0;
    return device;
}

std::vector<RosterDevice> defaultRoster() {
    std::vector<RosterDevice> devices;
    for (const RosterRow& row : kDefaultRoster) {
        devices.push_back(deviceOfModel(row.model, row.suffix, row.serial));
    }
    return devices;
}

}  // namespace vxsim::detail
