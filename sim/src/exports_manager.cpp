// The SDK's manager functions: lifetime, link and device records.
#include <utility>

#include "core_services.h"
#include "manager_entry.h"
#include "sdk_entry.h"
#include "world.h"

using vxsim::detail::onOpenCore;
using vxsim::detail::sdkEntry;
using vxsim::detail::SdkFunction;
using vxsim::detail::world;

extern "C" {

VXCORE_API VxEegManager* vx_eeg_manager_new(void) {
    return sdkEntry<VxEegManager*>(SdkFunction::ManagerNew, [] { return world().createManager(); });
}

VXCORE_API void vx_eeg_manager_free(VxEegManager* manager) {
    sdkEntry<void>(SdkFunction::ManagerFree, [manager] {
        if (const auto released = world().releaseManager(manager)) {
            // A removal that does not wait leaves a pushed chunk in flight;
            // its thread keeps the manager alive until the call has returned.
            released->shutdown(world().delivery().chunkRemovalWaits);
        }
    });
}

VXCORE_API vx_status vx_eeg_manager_connect(VxEegManager* manager, const char* device_name,
                                            vx_connect_callback on_result, void* user_data) {
    return sdkEntry<vx_status>(SdkFunction::ManagerConnect, [=] {
        return onOpenCore(
            manager, device_name != nullptr,
            [device_name](vxsim::detail::World& w) {
                return std::make_pair(w.deviceInRangeLocked(device_name), w.settings.connect);
            },
            [=](vxsim::detail::SimManager& target, const auto& taken) {
                const auto& [device, behaviour] = taken;
                if (!device) {
                    return vxsim::detail::kStatusNoDevicesFound;  // nothing by that name in range
                }
                return target.connect(*device, behaviour, on_result, user_data, world().timer);
            });
    });
}

VXCORE_API void vx_eeg_manager_disconnect(VxEegManager* manager) {
    sdkEntry<void>(SdkFunction::ManagerDisconnect, [manager] {
        if (const auto target = world().find(manager)) {
            target->disconnect();
        }
    });
}

VXCORE_API vx_bool vx_eeg_manager_is_connected(VxEegManager* manager) {
    return sdkEntry<vx_bool>(SdkFunction::ManagerIsConnected, [manager] {
        const auto target = world().find(manager);
        return static_cast<vx_bool>(target && target->connected() ? 1 : 0);
    });
}

VXCORE_API vx_bool vx_eeg_manager_is_streaming(VxEegManager* manager) {
    return sdkEntry<vx_bool>(SdkFunction::ManagerIsStreaming, [manager] {
        const auto target = world().find(manager);
        return static_cast<vx_bool>(target && target->streaming() ? 1 : 0);
    });
}

VXCORE_API void vx_eeg_manager_set_callback_disconnect(VxEegManager* manager, vx_disconnect_callback callback,
                                                       void* user_data) {
    sdkEntry<void>(SdkFunction::ManagerSetCallbackDisconnect, [=] {
        if (const auto target = world().find(manager)) {
            target->setDisconnectCallback(callback, user_data);
        }
    });
}

VXCORE_API const DeviceInfoRecord* vx_eeg_manager_get_device_info(VxEegManager* manager) {
    return sdkEntry<const DeviceInfoRecord*>(SdkFunction::ManagerGetDeviceInfo, [manager]() -> const DeviceInfoRecord* {
        const auto target = world().find(manager);
        return target ? target->deviceInfo() : nullptr;
    });
}

VXCORE_API BatteryInfoRecord vx_eeg_manager_get_battery_info(VxEegManager* manager) {
    return sdkEntry<BatteryInfoRecord>(SdkFunction::ManagerGetBatteryInfo, [manager] {
        BatteryInfoRecord record{0, 0, 0};
        const auto target = world().find(manager);
        if (!target || !target->connected()) {
            return record;  // no device, no battery reading
        }
        vxsim::detail::World& w = world();
        std::lock_guard<std::mutex> lock(w.mutex);
        const vxsim::detail::BatterySettings& battery = w.settings.battery;
        record.level = static_cast<uint8_t>(battery.level);
        record.charger_connected = battery.chargerConnected;
        record.charging = battery.charging;
        return record;
    });
}

}  // extern "C"
