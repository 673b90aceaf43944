#include "core/gateway_state.h"

#include "core/gateway_failure.h"
#include "core/sdk_guard.h"

GatewayState& gatewayState() {
    // A throwing construction leaves it uncreated; the next use tries again.
    static GatewayState state;
    return state;
}

VxEegManager* requireManager() {
    VxEegManager* manager = gatewayState().manager;
    if (manager == nullptr) {
        raiseError("vexora:state:notConnected", "No active EEG manager. Call vx_connect first.");
    }
    return manager;
}

VxEegManager* requireConnectedManager() {
    VxEegManager* manager = requireManager();
    if (vx_eeg_manager_is_connected(manager) == 0) {
        raiseError("vexora:state:notConnected", "No device connected. Call vx_connect first.");
    }
    return manager;
}

namespace {

bool askManager(vx_bool (*query)(VxEegManager*)) {
    VxEegManager* manager = gatewayState().manager;
    if (manager == nullptr) {
        return false;
    }
    bool answer = false;
    sdkCallQuiet([&] { answer = query(manager) != 0; });
    return answer;
}

}  // namespace

bool isConnected() { return askManager(&vx_eeg_manager_is_connected); }

bool isStreaming() { return askManager(&vx_eeg_manager_is_streaming); }
