// The SDK's streaming functions.
#include <chrono>
#include <thread>
#include <tuple>

#include "core_services.h"
#include "link_drop_hook.h"
#include "manager_entry.h"
#include "sdk_entry.h"
#include "world.h"

using vxsim::detail::onOpenCore;
using vxsim::detail::sdkEntry;
using vxsim::detail::SdkFunction;
using vxsim::detail::world;

extern "C" {

VXCORE_API void vx_eeg_manager_set_callback_chunk(VxEegManager* manager, vx_chunk_callback callback, void* user_data) {
    sdkEntry<void>(SdkFunction::ManagerSetCallbackChunk, [=] {
        if (const auto target = world().find(manager)) {
            target->setChunkCallback(callback, user_data, world().delivery().chunkRemovalWaits);
        }
    });
}

VXCORE_API vx_status vx_eeg_manager_get_stream_channel_data_types(VxEegManager* manager, const uint8_t** types,
                                                                  uint64_t* count) {
    return sdkEntry<vx_status>(SdkFunction::ManagerGetStreamChannelDataTypes, [=] {
        // Before the look-up, so a manager freed while a callback sits here
        // is met as a stale handle, as the maker's SDK would meet it.
        const int delayMs = world().delivery().channelTypesDelayMs;
        if (delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        const auto target = world().find(manager);
        if (!target || types == nullptr || count == nullptr) {
            return vxsim::detail::kStatusWrongValue;
        }
        target->channelTypes(types, count);
        return vxsim::detail::kStatusOk;
    });
}

VXCORE_API vx_status vx_eeg_manager_start_stream(VxEegManager* manager, void* reserved1, void* reserved2) {
    (void)reserved1;
    (void)reserved2;
    return sdkEntry<vx_status>(SdkFunction::ManagerStartStream, [manager] {
        const vx_status status = onOpenCore(
            manager, true,
            [](vxsim::detail::World& w) {
                return std::make_tuple(w.settings.stream, w.settings.signal, w.settings.timing,
                                       w.settings.core.chunkSize);
            },
            [](vxsim::detail::SimManager& target, const auto& taken) {
                const auto& [behaviour, signal, timing, chunkSize] = taken;
                return target.startStream(behaviour, signal, timing, chunkSize);
            });
        if (status == vxsim::detail::kStatusOk) {
            vxsim::detail::armLinkDropHook(manager);  // a test hook; nothing unless its variable is set
        }
        return status;
    });
}

VXCORE_API vx_status vx_eeg_manager_stop_stream(VxEegManager* manager, void* reserved1, void* reserved2) {
    (void)reserved1;
    (void)reserved2;
    return sdkEntry<vx_status>(SdkFunction::ManagerStopStream, [manager] {
        const auto target = world().find(manager);
        if (!target) {
            return vxsim::detail::kStatusWrongValue;
        }
        vxsim::detail::World& w = world();
        vxsim::detail::StreamBehaviour behaviour;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            behaviour = w.settings.stream;
        }
        return target->stopStream(behaviour);
    });
}

}  // extern "C"
