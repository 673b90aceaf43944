// What the connected device is: its model, versions, serial number, packet
// size, features and battery, and the three commands that report them. The
// converters are shared with connect. Models are device_models.h's.
#pragma once

#include <cstdint>

#include "mex.h"
#include "vxcore.h"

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
