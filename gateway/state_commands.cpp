#include "gateway/state_commands.h"

#include "core/gateway_state.h"
#include "core/backend_identity.h"
#include "gateway/matlab/result_builders.h"

mxArray* handleStatus(const mxArray*) {
    GatewayState& state = gatewayState();
    mxArray* result = makeResultStruct(
        {"backend", "backend_variant", "connected", "core_initialized", "manager_present", "mode", "streaming"});
    mxSetField(result, 0, "backend", makeText(kBackendName));
    mxSetField(result, 0, "backend_variant", makeText(kBackendVariant));
    mxSetField(result, 0, "connected", makeFlag(isConnected()));
    mxSetField(result, 0, "core_initialized", makeFlag(state.coreInitialized));
    mxSetField(result, 0, "manager_present", makeFlag(state.manager != nullptr));
    mxSetField(result, 0, "mode", makeText(kBackendMode));
    mxSetField(result, 0, "streaming", makeFlag(isStreaming()));
    return result;
}

mxArray* handleIsConnected(const mxArray*) {
    mxArray* result = makeResultStruct({"connected"});
    mxSetField(result, 0, "connected", makeFlag(isConnected()));
    return result;
}

mxArray* handleIsStreaming(const mxArray*) {
    mxArray* result = makeResultStruct({"streaming"});
    mxSetField(result, 0, "streaming", makeFlag(isStreaming()));
    return result;
}
