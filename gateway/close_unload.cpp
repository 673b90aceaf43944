#include "gateway/close_unload.h"

#include "core/core_init.h"
#include "core/gateway_state.h"
#include "core/sdk_callbacks.h"
#include "device/manager_teardown.h"
#include "gateway/backend_identity.h"
#include "lsl/lsl_session.h"
#include "mex_api/result_builders.h"

namespace {

void releaseLock() {
    GatewayState& state = gatewayState();
    if (state.mexLocked) {
        while (mexIsLocked()) {
            mexUnlock();
        }
        state.mexLocked = false;
    }
}

}  // namespace

// Release order: the LSL outlets, their thread and the marker subscription
// (the outlets' thread reads the stream's state), then device callbacks,
// stream, connection, manager, chunk queue (all in teardownManager), then
// the SDK core (closeCore), then the MEX lock: close and the exit hook alike.
mxArray* handleClose(const mxArray*) {
    const bool hadManager = gatewayState().manager != nullptr;
    releaseLsl();
    teardownManager();
    closeCore();
    releaseLock();
    return makeResult({
        {"closed", makeFlag(true)},
        {"disconnected", makeFlag(hadManager)},
        {"mode", makeText(kBackendMode)},
        {"stopped", makeFlag(true)},
    });
}

extern "C" void unloadHook() {
    // Runs outside any call: nothing may escape into the host, and a step
    // that fails must not keep the later ones from running. Last, the
    // callback relay stops forwarding to this file, which the host may then
    // unload: any later call of a callback the SDK still holds is dropped there.
    // The outlets' thread goes first: it reads the stream's state.
    for (void (*step)() : {+[] { releaseLsl(); }, +[] { teardownManager(); }, &closeCore, &releaseLock,
                           +[] { releaseSdkCallbacks(); }}) {
        try {
            step();
        } catch (...) {
        }
    }
}
