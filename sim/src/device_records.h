// A device's records as the SDK reports them: the roster's description with
// the test's overrides laid over it, and the records and features handle
// built from that.
#pragma once

#include <cstdint>

#include "sim_settings.h"
#include "vxcore.h"
#include "vxsim/control.h"

// The SDK's opaque features handle, as the simulation defines it.
struct VxDeviceFeatures {
    std::uint8_t electrodeCount;
    vx_bool hasAccel;
    vx_bool hasGyro;
    vx_bool isBipolar;
};

namespace vxsim::detail {

RosterDevice withOverrides(const RosterDevice& device, const DeviceOverrides& overrides);

DeviceInfoRecord infoRecordOf(const RosterDevice& device);
VxDeviceFeatures featuresOf(const RosterDevice& device);

// The features of a record the simulation did not hand out, judged by its
// model code as a real SDK would; null for an unknown model.
const VxDeviceFeatures* featuresOfModel(std::uint8_t model);

// Samples per packet of the stream: the device's value when it is 1 to 4096,
// else the core's chunk size when that is, else 25.
std::uint32_t streamPacketSize(std::int32_t samplesPerPacket, std::uint64_t chunkSize);

}  // namespace vxsim::detail
