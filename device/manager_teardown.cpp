#include "device/manager_teardown.h"

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "device/device_link.h"
#include "stream/stream_state.h"
#include "vxcore.h"

namespace {

void releaseManager(VxEegManager* manager, ChunkQueue& queue) {
    sdkCallQuiet([&] { vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr); });
    // A call of the chunk callback may still be running on the SDK's thread:
    // nothing says the removal waits for it. Closing the intake does, so the
    // manager is freed, and the queue drained, with no call left inside.
    queue.closeIntake();
    registerLinkCallback(manager);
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
        releaseManager(state.manager, streamState().chunkQueue);
        state.manager = nullptr;
    }
    deviceLink().end();
    state.streamIncompatible = false;
    streamState().sampleRateHz.store(0, std::memory_order_relaxed);
    streamState().streamClock.forget();  // after the intake closed: no packet can reach it
    return streamState().chunkQueue.drainChunks(true);
}
