#include "core/scan.h"

#include <cstdint>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "vxcore.h"

namespace {

// Closes a core that the scan opened for itself, also while a failure
// propagates, so the core is closed before MATLAB sees the error.
class TemporaryCoreCloser {
public:
    explicit TemporaryCoreCloser(bool armed) : armed_(armed) {}
    ~TemporaryCoreCloser() {
        if (armed_) {
            sdkCallQuiet([] { vx_core_close(); });
        }
    }
    TemporaryCoreCloser(const TemporaryCoreCloser&) = delete;
    TemporaryCoreCloser& operator=(const TemporaryCoreCloser&) = delete;

private:
    bool armed_;
};

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::vector<ScannedDevice> scanDevices() {
    const bool temporary = !gatewayState().coreInitialized;
    if (temporary) {
        const InitStatus status = toInitStatus(sdkCall("vx_core_init", [] { return vx_core_init(); }));
        if (!initSucceeded(status)) {
            raiseInitStatus("Temporary vx_core_init failed with status ", status);
        }
    }
    const TemporaryCoreCloser closer(temporary);

    const ScanEntry* list = nullptr;
    std::uint64_t count = 0;
    const SdkStatus status = toSdkStatus(sdkCall("vx_core_scan", [&] { return vx_core_scan(&list, &count); }));
    if (status != SdkStatus::Ok && status != SdkStatus::NoDevicesFound) {
        raiseSdkStatus("vx_core_scan failed with status ", status);
    }
    if (list == nullptr) {
        count = 0;  // nothing was written: no devices
    }

    // Copied while the core is still open: the list stays the SDK's.
    std::vector<ScannedDevice> devices;
    devices.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        devices.push_back({orEmpty(list[i].name), orEmpty(list[i].mac_address)});
    }
    return devices;
}
