#include "device/device_link.h"

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"

namespace {

void registerDisconnectCallback(VxEegManager* manager, void* linkToken) {
    const SdkCallbacks& callbacks = sdkCallbacks();
    sdkCallQuiet(
        [&] { vx_eeg_manager_set_callback_disconnect(manager, callbacks.disconnect, callbacks.userData(linkToken)); });
}

}  // namespace

void* DeviceLink::begin() {
    // Lowered before the token exists, so no report of this link can be lost.
    queue_.clearLinkLost();
    std::lock_guard<std::mutex> lock(mutex_);
    token_ = ++lastToken_;
    return reinterpret_cast<void*>(token_);
}

void* DeviceLink::currentToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reinterpret_cast<void*>(token_);
}

void DeviceLink::reportLost(void* token) {
    const auto value = reinterpret_cast<std::uintptr_t>(token);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (value == 0 || value != token_) {
            return;
        }
        ++reportsInside_;
    }
    // Outside the link's lock: the queue's is never taken together with it.
    // Only a lock can fail here, and then the count must still come down.
    try {
        queue_.reportLinkLost();
    } catch (...) {
    }
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle = --reportsInside_ == 0;
    }
    if (idle) {
        idle_.notify_all();
    }
}

void DeviceLink::end() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        token_ = 0;
        idle_.wait(lock, [this] { return reportsInside_ == 0; });
    }
    queue_.clearLinkLost();
}

DeviceLink& deviceLink() {
    static DeviceLink link(streamState().chunkQueue);
    return link;
}

extern "C" void onDeviceDisconnect(void* userData) {
    try {
        deviceLink().reportLost(userData);
    } catch (...) {
        // Only a lock can fail; nothing may escape into the SDK.
    }
}

void openDeviceLink(VxEegManager* manager) { registerDisconnectCallback(manager, deviceLink().begin()); }

void registerLinkCallback(VxEegManager* manager) { registerDisconnectCallback(manager, deviceLink().currentToken()); }
