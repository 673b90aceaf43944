#include "core/teardown.h"

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "vxcore.h"

extern "C" void onDeviceDisconnect(void* userData) {
    try {
        gatewayState().chunkQueue.reportLinkLost(userData);
    } catch (...) {
        // Only the lock can fail; nothing may escape into the SDK.
    }
}

namespace {

void releaseManager(VxEegManager* manager, ChunkQueue& queue) {
    sdkCallQuiet([&] { vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr); });
    // A call of the chunk callback may still be running on the SDK's thread:
    // nothing says the removal waits for it. Closing the intake does, so the
    // manager is freed, and the queue drained, with no call left inside.
    queue.closeIntake();
    void* const linkToken = queue.currentLinkToken();
    const SdkCallbacks& callbacks = sdkCallbacks();
    sdkCallQuiet([&] {
        vx_eeg_manager_set_callback_disconnect(manager, callbacks.disconnect, callbacks.userData(linkToken));
    });
    bool streaming = false;
    sdkCallQuiet([&] { streaming = vx_eeg_manager_is_streaming(manager) != 0; });
    if (streaming) {
        sdkCallQuiet([&] { vx_eeg_manager_stop_stream(manager, nullptr, nullptr); });
    }
    bool connected = false;
    sdkCallQuiet([&] { connected = vx_eeg_manager_is_connected(manager) != 0; });
    if (connected) {
        sdkCallQuiet([&] { vx_eeg_manager_disconnect(manager); });
    }
    sdkCallQuiet([&] { vx_eeg_manager_free(manager); });
}

}  // namespace

std::uint64_t teardownManager() {
    GatewayState& state = gatewayState();
    if (state.manager != nullptr) {
        releaseManager(state.manager, state.chunkQueue);
        state.manager = nullptr;
    }
    state.chunkQueue.endLink();
    state.streamIncompatible = false;
    state.sampleRateHz.store(0, std::memory_order_relaxed);
    return state.chunkQueue.drainChunks(true);
}
