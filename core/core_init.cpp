#include "core/core_init.h"

#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"

void ensureCoreInitialized() {
    GatewayState& state = gatewayState();
    if (state.coreInitialized) {
        return;
    }
    const InitStatus status = toInitStatus(sdkCall("vx_core_init", [] { return vx_core_init(); }));
    if (!initSucceeded(status)) {
        raiseInitStatus("vx_core_init failed with status ", status);
    }
    state.coreInitialized = true;
}

CoreDescription describeCore() {
    ensureCoreInitialized();
    const CoreVersion* version = vx_core_get_version();
    if (version == nullptr) {
        raiseError("vexora:mex:runtimeError", "vx_core_get_version returned null.");
    }
    CoreDescription description{*version, CoreConfig{}};
    const SdkStatus status = toSdkStatus(vx_core_get_config(&description.config));
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_core_get_config failed with status ", status);
    }
    return description;
}

void closeCore() {
    GatewayState& state = gatewayState();
    if (state.coreInitialized) {
        sdkCallQuiet([] { vx_core_close(); });
        state.coreInitialized = false;
    }
}
