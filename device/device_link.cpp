#include "device/device_link.h"

#include "core/gateway_state.h"
#include "core/sdk_guard.h"

namespace {

void registerDisconnectCallback(VxEegManager* manager, void* linkToken) {
    const SdkCallbacks& callbacks = sdkCallbacks();
    sdkCallQuiet([&] {
        vx_eeg_manager_set_callback_disconnect(manager, callbacks.disconnect, callbacks.userData(linkToken));
    });
}

}  // namespace

extern "C" void onDeviceDisconnect(void* userData) {
    try {
        gatewayState().chunkQueue.reportLinkLost(userData);
    } catch (...) {
        // Only the lock can fail; nothing may escape into the SDK.
    }
}

void openDeviceLink(VxEegManager* manager) {
    registerDisconnectCallback(manager, gatewayState().chunkQueue.beginLink());
}

void registerLinkCallback(VxEegManager* manager) {
    registerDisconnectCallback(manager, gatewayState().chunkQueue.currentLinkToken());
}

void endDeviceLink() { gatewayState().chunkQueue.endLink(); }
