// The device's information and features as MATLAB structs, shared by
// "connect" and the commands that report them.
#pragma once

#include "device/device_info.h"
#include "mex.h"

mxArray* deviceInfoToStruct(const DeviceInfo& info);
mxArray* featuresToStruct(const DeviceFeatures& features);
