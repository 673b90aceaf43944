/*
 * Answers questions about the SDK's functions from one constant table: which function has a given
 * name, which faults it can show, and which fault statuses leave its work in place. The table is
 * indexed by the enumerator's value, so lookup by function is direct, while lookup by name scans
 * the rows. Both fault rules start from a row's result kind. sdkEntry() calls statusStillWorks()
 * when a byte-returning function has a status fault. The data is fixed at compile time, so
 * concurrent reads need no lock.
 */
#include "sdk_function_table.h"

#include <array>

namespace vxsim::detail {
namespace {

using F = SdkFunction;
using R = ResultKind;

// A row's position must equal its enumerator's value. The last column is nonzero just for init and
// connect.
constexpr std::array<SdkFunctionInfo, kSdkFunctionCount> kFunctions{{
    {F::CoreInit, "vx_core_init", R::Status, 7},
    {F::CoreClose, "vx_core_close", R::Nothing, 0},
    {F::CoreGetVersion, "vx_core_get_version", R::Pointer, 0},
    {F::CoreGetConfig, "vx_core_get_config", R::Status, 0},
    {F::CoreScan, "vx_core_scan", R::Status, 0},
    {F::FeaturesGet, "vx_core_device_features_get", R::Pointer, 0},
    {F::FeaturesElectrodeCount, "vx_core_device_features_electrode_count", R::Byte, 0},
    {F::FeaturesHasAccel, "vx_core_device_features_has_accel", R::Byte, 0},
    {F::FeaturesHasGyro, "vx_core_device_features_has_gyro", R::Byte, 0},
    {F::FeaturesIsBipolar, "vx_core_device_features_is_bipolar", R::Byte, 0},
    {F::ManagerNew, "vx_eeg_manager_new", R::Pointer, 0},
    {F::ManagerFree, "vx_eeg_manager_free", R::Nothing, 0},
    {F::ManagerConnect, "vx_eeg_manager_connect", R::Status, 2},
    {F::ManagerDisconnect, "vx_eeg_manager_disconnect", R::Nothing, 0},
    {F::ManagerIsConnected, "vx_eeg_manager_is_connected", R::Byte, 0},
    {F::ManagerIsStreaming, "vx_eeg_manager_is_streaming", R::Byte, 0},
    {F::ManagerSetCallbackDisconnect, "vx_eeg_manager_set_callback_disconnect", R::Nothing, 0},
    {F::ManagerGetDeviceInfo, "vx_eeg_manager_get_device_info", R::Pointer, 0},
    {F::ManagerGetBatteryInfo, "vx_eeg_manager_get_battery_info", R::Record, 0},
    {F::ManagerLoadConfig, "vx_eeg_manager_load_config", R::Status, 0},
    {F::ManagerSetChannelEnabled, "vx_eeg_manager_set_channel_enabled", R::Nothing, 0},
    {F::ManagerSetChannelGain, "vx_eeg_manager_set_channel_gain", R::Nothing, 0},
    {F::ManagerSetChannelBias, "vx_eeg_manager_set_channel_bias", R::Nothing, 0},
    {F::MultiplierToGainMode, "vx_multiplier_to_gain_mode", R::Byte, 0},
    {F::ManagerSetDataStreamRate, "vx_eeg_manager_set_data_stream_rate", R::Status, 0},
    {F::ManagerGetSampleFrequency, "vx_eeg_manager_get_sample_frequency", R::Byte, 0},
    {F::ManagerSetCallbackChunk, "vx_eeg_manager_set_callback_chunk", R::Nothing, 0},
    {F::ManagerGetStreamChannelDataTypes, "vx_eeg_manager_get_stream_channel_data_types", R::Status, 0},
    {F::ManagerStartStream, "vx_eeg_manager_start_stream", R::Status, 0},
    {F::ManagerStopStream, "vx_eeg_manager_stop_stream", R::Status, 0},
    {F::ManagerAnnotate, "vx_eeg_manager_annotate", R::Status, 0},
    {F::ManagerGetAnnotations, "vx_eeg_manager_get_annotations", R::Status, 0},
    {F::ManagerClearAnnotations, "vx_eeg_manager_clear_annotations", R::Status, 0},
}};

// A forgotten row would still compile, since the array zero-fills its tail. Such a row has id 0,
// which matches index 0 alone, so this check catches it.
constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < kFunctions.size(); ++i) {
        if (static_cast<std::size_t>(kFunctions[i].id) != i) {
            return false;
        }
    }
    return true;
}
// Adding a function means changing this number along with the enumeration and the table.
static_assert(kSdkFunctionCount == 33, "the SDK has 33 functions");
static_assert(rowsInOrder(), "every SdkFunction has its row, in enumeration order");

}  // namespace

// The index is not checked, so Count must not be passed: it would be index 33, one past the last
// row.
const SdkFunctionInfo& sdkFunctionInfo(SdkFunction function) { return kFunctions[static_cast<std::size_t>(function)]; }

// The whole name must match, including case; an unknown name gives nullopt.
std::optional<SdkFunction> findSdkFunction(std::string_view name) {
    for (const SdkFunctionInfo& row : kFunctions) {
        if (name == row.name) {
            return row.id;
        }
    }
    return std::nullopt;
}

bool faultFits(SdkFunction function, FaultKind kind) {
    const ResultKind result = sdkFunctionInfo(function).result;
    switch (kind) {
        case FaultKind::None:
        case FaultKind::ThrowStd:
        case FaultKind::ThrowOther:
            return true;
        // Pointer, Record and Nothing results have no byte to carry a status.
        case FaultKind::Status:
            return result == ResultKind::Status || result == ResultKind::Byte;
        case FaultKind::Null:
            return result == ResultKind::Pointer;
    }
    return false;
}

// For vx_core_init, 0 and 7 still do the work and 2 does not. With alsoSuccess 0, only status 0
// qualifies. A Byte function never does, even for 0, because there the status is a replaced value.
bool statusStillWorks(SdkFunction function, std::uint8_t status) {
    const SdkFunctionInfo& row = sdkFunctionInfo(function);
    return row.result == ResultKind::Status && (status == 0 || status == row.alsoSuccess);
}

}  // namespace vxsim::detail
