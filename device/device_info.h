// What the connected device is: its model, versions, serial number, packet
// size, features and battery. The readers are shared with connect. Models
// are device_models.h's.
#pragma once

#include <cstdint>

#include "vxcore.h"

// The device information record, copied, with its packet size settled.
struct DeviceInfo {
    std::uint8_t modelCode;
    const char* modelName;  // the model table's
    CoreVersion firmwareVersion;
    CoreVersion hardwareVersion;
    double samplesPerPacket;
    std::uint64_t serialNumber;
};

// What the device's features handle says.
struct DeviceFeatures {
    std::uint8_t electrodeCount;
    bool hasAccel;
    bool hasGyro;
    bool isBipolar;
};

struct BatteryInfo {
    bool chargerConnected;
    bool charging;
    std::uint8_t level;
};

// The connected device's record, through the reporting guard named
// "vx_eeg_manager_get_device_info" with the connected-manager check inside it;
// a null record is "vexora:mex:runtimeError". The record stays the SDK's.
const DeviceInfoRecord& requireDeviceInfo();

// The record's features handle through the reporting guard named
// "vx_core_device_features_get"; may be null. The handle stays the SDK's.
const VxDeviceFeatures* fetchFeatures(const DeviceInfoRecord& record);

// Copies the record; may then ask the SDK for its configuration (guarded)
// when the record's samples per packet is not within 1 to 4096.
DeviceInfo readDeviceInfo(const DeviceInfoRecord& record);
// Calls the four feature accessors unguarded, in field order.
DeviceFeatures readFeatures(const VxDeviceFeatures* features);

// The connected device's information, features (a null handle is
// "vexora:mex:runtimeError") and battery.
DeviceInfo deviceInfo();
DeviceFeatures deviceFeatures();
BatteryInfo batteryInfo();
