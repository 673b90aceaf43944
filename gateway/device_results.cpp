#include "gateway/device_results.h"

#include "gateway/core_commands.h"
#include "mex_api/result_builders.h"

mxArray* deviceInfoToStruct(const DeviceInfo& info) {
    return makeResult({
        {"device_model", makeNamedCode(info.modelName, info.modelCode)},
        {"firmware_version", versionToStruct(info.firmwareVersion)},
        {"hardware_version", versionToStruct(info.hardwareVersion)},
        {"sample_per_packet", makeNumber(info.samplesPerPacket)},
        {"serial_number", makeCount(info.serialNumber)},
    });
}

mxArray* featuresToStruct(const DeviceFeatures& features) {
    return makeResult({
        {"electrode_count", makeNumber(features.electrodeCount)},
        {"has_accel", makeFlag(features.hasAccel)},
        {"has_gyro", makeFlag(features.hasGyro)},
        {"is_bipolar", makeFlag(features.isBipolar)},
    });
}
