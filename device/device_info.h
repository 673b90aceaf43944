// What the connected device is: its model, versions, serial number, packet
// size, features and battery, and the three commands that report them. The
// converters are shared with connect; the model table with set_sample_rate.
#pragma once

#include <cstdint>

#include "mex.h"
#include "vxcore.h"

// A model's row: its name and the highest rate its hardware can stream, with
// the message, after the name, that refuses a higher rate (a model without a
// limit of its own takes every rate of the SDK's table); and its radio link's
// fixed latency, which the clock fit assumes unless one is set for the device.
inline constexpr std::int32_t kAnyTableRate = 0;
struct DeviceModel {
    const char* name;
    std::int32_t highestRateHz;    // kAnyTableRate: no limit of its own
    const char* rateLimitMessage;  // null without a limit
    double linkLatencyMs;
};

// The row of a model code; codes beyond the known models share the last row.
const DeviceModel& deviceModel(std::uint8_t code);

// The connected device's record, through the reporting guard named
// "vx_eeg_manager_get_device_info" with the connected-manager check inside it;
// a null record is "vexora:mex:runtimeError". The record stays the SDK's.
const DeviceInfoRecord& requireDeviceInfo();

// The record's features handle through the reporting guard named
// "vx_core_device_features_get"; may be null. The handle stays the SDK's.
const VxDeviceFeatures* fetchFeatures(const DeviceInfoRecord& record);

// May ask the SDK for its configuration (guarded) when the record's samples
// per packet is not within 1 to 4096.
mxArray* deviceInfoToStruct(const DeviceInfoRecord& record);
// Calls the four feature accessors unguarded, in field order.
mxArray* featuresToStruct(const VxDeviceFeatures* features);

mxArray* handleGetDeviceInfo(const mxArray* payload);
mxArray* handleGetDeviceFeatures(const mxArray* payload);
mxArray* handleGetBatteryInfo(const mxArray* payload);
