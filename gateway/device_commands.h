// The MATLAB binding of the device link and what the device is: "connect",
// "disconnect", "get_device_info", "get_device_features",
// "get_battery_info" and "device_models".
#pragma once

#include "mex.h"

mxArray* handleConnect(const mxArray* payload);
mxArray* handleDisconnect(const mxArray* payload);
mxArray* handleGetDeviceInfo(const mxArray* payload);
mxArray* handleGetDeviceFeatures(const mxArray* payload);
mxArray* handleGetBatteryInfo(const mxArray* payload);
// The model table as a struct array, one element per row in code order
// (element k is code k - 1; the last answers every code from its own on),
// with code, name, rates_hz, sites, full_scale [EEG uV, accel g, gyro deg/s]
// (NaN: no such sensor) and link_latency_ms. No SDK call.
mxArray* handleDeviceModels(const mxArray* payload);
