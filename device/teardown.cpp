#include "device/teardown.h"

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "gateway/result_builders.h"
#include "stream/chunk_queue.h"
#include "vxcore.h"

extern "C" void onDeviceDisconnect(void*) {}

namespace {

void releaseManager(VxEegManager* manager) {
    // The SDK promises that once the chunk callback is removed no call of it
    // is running or will start, so freeing the manager below races with none.
    sdkCallQuiet([&] { vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr); });
    sdkCallQuiet([&] { vx_eeg_manager_set_callback_disconnect(manager, &onDeviceDisconnect, nullptr); });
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
        releaseManager(state.manager);
        state.manager = nullptr;
    }
    state.streamIncompatible = false;
    state.sampleRateHz.store(0, std::memory_order_relaxed);
    return drainChunks(true);
}

mxArray* handleDisconnect(const mxArray*) {
    const bool wasConnected = isConnected();
    const bool wasStreaming = isStreaming();
    const std::uint64_t drained = teardownManager();
    mxArray* result = makeResultStruct({"disconnected", "drained_chunks", "was_connected", "was_streaming"});
    mxSetField(result, 0, "disconnected", makeFlag(true));
    mxSetField(result, 0, "drained_chunks", makeCount(drained));
    mxSetField(result, 0, "was_connected", makeFlag(wasConnected));
    mxSetField(result, 0, "was_streaming", makeFlag(wasStreaming));
    return result;
}
