#include "gateway/state_commands.h"

#include "core/gateway_state.h"
#include "gateway/backend_identity.h"
#include "mex_api/result_builders.h"

mxArray* handleStatus(const mxArray*) {
    const GatewayState& state = gatewayState();
    return makeResult({
        {"backend", makeText(kBackendName)},
        {"backend_variant", makeText(kBackendVariant)},
        {"connected", makeFlag(isConnected())},
        {"core_initialized", makeFlag(state.coreInitialized)},
        {"manager_present", makeFlag(state.manager != nullptr)},
        {"mode", makeText(kBackendMode)},
        {"streaming", makeFlag(isStreaming())},
    });
}

mxArray* handleIsConnected(const mxArray*) { return makeResult({{"connected", makeFlag(isConnected())}}); }

mxArray* handleIsStreaming(const mxArray*) { return makeResult({{"streaming", makeFlag(isStreaming())}}); }
