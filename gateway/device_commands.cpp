#include "gateway/device_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "device/connect.h"
#include "device/device_info.h"
#include "device/device_models.h"
#include "device/disconnect.h"
#include "gateway/core_commands.h"
#include "gateway/device_results.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"

namespace {

mxArray* sitesOf(const DeviceModel& model) {
    mxArray* cells = mxCreateCellMatrix(1, model.siteCount);
    for (std::size_t i = 0; i < model.siteCount; ++i) {
        mxSetCell(cells, i, makeText(model.sites[i]));
    }
    return cells;
}

mxArray* fullScaleOf(const DeviceModel& model) {
    const FullScale& scale = model.fullScale;
    return makeRowOrEmpty({scale.eegMicrovolts, scale.accelerometerG, scale.gyroscopeDegreesPerSecond});
}

mxArray* ratesOf(const DeviceModel& model) {
    const std::vector<std::int32_t> rates = modelRatesHz(model);
    return makeRowOrEmpty(std::vector<double>(rates.begin(), rates.end()));
}

const DeviceModel& modelRow(std::size_t row) { return deviceModel(static_cast<std::uint8_t>(row)); }

}  // namespace

mxArray* handleConnect(const mxArray* payload) {
    const ConnectOptions options{readStringField(payload, "device_name")};
    ensureCoreInitializedAndLocked();
    const ConnectResult outcome = connectDevice(options);
    return makeResult({
        {"connected", makeFlag(outcome.connected)},
        {"device_features", outcome.deviceFeatures ? featuresToStruct(*outcome.deviceFeatures) : makeEmptyMatrix()},
        {"device_info", outcome.deviceInfo ? deviceInfoToStruct(*outcome.deviceInfo) : makeEmptyMatrix()},
        {"device_name", makeText(options.deviceName)},
        {"incompatible_stream", makeFlag(outcome.incompatibleStream)},
        {"message", makeText(outcome.report.message)},
        {"status", makeNumber(outcome.status)},
        {"status_name", makeText(outcome.report.statusName)},
    });
}

mxArray* handleDisconnect(const mxArray*) {
    const DisconnectResult result = disconnectDevice();
    return makeResult({
        {"disconnected", makeFlag(true)},
        {"drained_chunks", makeCount(result.drainedChunks)},
        {"was_connected", makeFlag(result.wasConnected)},
        {"was_streaming", makeFlag(result.wasStreaming)},
    });
}

mxArray* handleGetDeviceInfo(const mxArray*) { return makeResult({{"device_info", deviceInfoToStruct(deviceInfo())}}); }

mxArray* handleGetDeviceFeatures(const mxArray*) {
    return makeResult({{"device_features", featuresToStruct(deviceFeatures())}});
}

mxArray* handleGetBatteryInfo(const mxArray*) {
    const BatteryInfo battery = batteryInfo();
    return makeResult({{"battery_info", makeResult({
                                            {"is_charger_connected", makeFlag(battery.chargerConnected)},
                                            {"is_charging", makeFlag(battery.charging)},
                                            {"level", makeNumber(battery.level)},
                                        })}});
}

mxArray* handleDeviceModels(const mxArray*) {
    return makeStructColumn(
        deviceModelCount(),
        {
            {"code", [](std::size_t i) { return makeNumber(static_cast<double>(i)); }},
            {"name", [](std::size_t i) { return makeText(modelRow(i).name); }},
            {"rates_hz", [](std::size_t i) { return ratesOf(modelRow(i)); }},
            {"sites", [](std::size_t i) { return sitesOf(modelRow(i)); }},
            {"full_scale", [](std::size_t i) { return fullScaleOf(modelRow(i)); }},
            {"link_latency_ms", [](std::size_t i) { return makeNumber(modelRow(i).linkLatencyMs); }},
        });
}
