// The SDK's acquisition-setting functions: channels, gain, rate, configuration.
#include "manager_entry.h"
#include "model_table.h"
#include "sdk_entry.h"
#include "world.h"

using vxsim::detail::onOpenCore;
using vxsim::detail::sdkEntry;
using vxsim::detail::SdkFunction;
using vxsim::detail::world;

extern "C" {

VXCORE_API vx_status vx_eeg_manager_load_config(VxEegManager* manager, void* reserved1, void* reserved2) {
    (void)reserved1;
    (void)reserved2;
    return sdkEntry<vx_status>(SdkFunction::ManagerLoadConfig, [manager] {
        return onOpenCore(manager, true, [](vxsim::detail::SimManager& target) { return target.loadConfig(); });
    });
}

VXCORE_API void vx_eeg_manager_set_channel_enabled(VxEegManager* manager, uint16_t channel, vx_bool enabled) {
    sdkEntry<void>(SdkFunction::ManagerSetChannelEnabled, [=] {
        if (const auto target = world().find(manager)) {
            target->setChannelEnabled(channel, enabled);
        }
    });
}

VXCORE_API void vx_eeg_manager_set_channel_gain(VxEegManager* manager, uint16_t channel, uint8_t gain_mode) {
    sdkEntry<void>(SdkFunction::ManagerSetChannelGain, [=] {
        if (const auto target = world().find(manager)) {
            target->setChannelGain(channel, gain_mode);
        }
    });
}

VXCORE_API void vx_eeg_manager_set_channel_bias(VxEegManager* manager, uint16_t channel, uint8_t polarity) {
    sdkEntry<void>(SdkFunction::ManagerSetChannelBias, [=] {
        if (const auto target = world().find(manager)) {
            target->setChannelBias(channel, polarity);
        }
    });
}

VXCORE_API uint8_t vx_multiplier_to_gain_mode(int32_t multiplier) {
    return sdkEntry<uint8_t>(SdkFunction::MultiplierToGainMode,
                             [multiplier] { return vxsim::detail::gainModeOfMultiplier(multiplier); });
}

VXCORE_API vx_status vx_eeg_manager_set_data_stream_rate(VxEegManager* manager, uint8_t rate_code) {
    return sdkEntry<vx_status>(SdkFunction::ManagerSetDataStreamRate, [=] {
        return onOpenCore(manager, true,
                          [rate_code](vxsim::detail::SimManager& target) { return target.setRateCode(rate_code); });
    });
}

VXCORE_API uint8_t vx_eeg_manager_get_sample_frequency(VxEegManager* manager) {
    return sdkEntry<uint8_t>(SdkFunction::ManagerGetSampleFrequency, [manager] {
        const auto target = world().find(manager);
        return target ? target->frequencyCode() : uint8_t{0xFF};
    });
}

}  // extern "C"
