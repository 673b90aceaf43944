// The SDK's core functions.
#include "core_services.h"
#include "sdk_entry.h"

using vxsim::detail::sdkEntry;
using vxsim::detail::SdkFunction;

extern "C" {

VXCORE_API vx_init_status vx_core_init(void) {
    return sdkEntry<vx_init_status>(SdkFunction::CoreInit, [] { return vxsim::detail::openCore(); });
}

VXCORE_API void vx_core_close(void) {
    sdkEntry<void>(SdkFunction::CoreClose, [] { vxsim::detail::closeCore(); });
}

VXCORE_API const CoreVersion* vx_core_get_version(void) {
    return sdkEntry<const CoreVersion*>(SdkFunction::CoreGetVersion, [] { return vxsim::detail::coreVersion(); });
}

VXCORE_API vx_status vx_core_get_config(CoreConfig* config) {
    return sdkEntry<vx_status>(SdkFunction::CoreGetConfig, [config] { return vxsim::detail::readCoreConfig(config); });
}

VXCORE_API vx_status vx_core_scan(const ScanEntry** list, uint64_t* count) {
    return sdkEntry<vx_status>(SdkFunction::CoreScan,
                               [list, count] { return vxsim::detail::scanDevices(list, count); });
}

}  // extern "C"
