// The SDK's 33 C functions as the simulation knows them: one row per function
// with its exported name and the kind of result it hands back, which decides
// the faults the function can be given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vxsim/control.h"

namespace vxsim::detail {

enum class SdkFunction : std::uint8_t {
    CoreInit,
    CoreClose,
    CoreGetVersion,
    CoreGetConfig,
    CoreScan,
    FeaturesGet,
    FeaturesElectrodeCount,
    FeaturesHasAccel,
    FeaturesHasGyro,
    FeaturesIsBipolar,
    ManagerNew,
    ManagerFree,
    ManagerConnect,
    ManagerDisconnect,
    ManagerIsConnected,
    ManagerIsStreaming,
    ManagerSetCallbackDisconnect,
    ManagerGetDeviceInfo,
    ManagerGetBatteryInfo,
    ManagerLoadConfig,
    ManagerSetChannelEnabled,
    ManagerSetChannelGain,
    ManagerSetChannelBias,
    MultiplierToGainMode,
    ManagerSetDataStreamRate,
    ManagerGetSampleFrequency,
    ManagerSetCallbackChunk,
    ManagerGetStreamChannelDataTypes,
    ManagerStartStream,
    ManagerStopStream,
    ManagerAnnotate,
    ManagerGetAnnotations,
    ManagerClearAnnotations,
    Count
};

constexpr std::size_t kSdkFunctionCount = static_cast<std::size_t>(SdkFunction::Count);

enum class ResultKind : std::uint8_t {
    Status,   // a status byte: a fault status its callers take as success still does the work
    Byte,     // a value byte (count, flag, code): a fault status replaces the value
    Pointer,  // a pointer: can be made null
    Record,   // a record returned by value
    Nothing,  // void
};

struct SdkFunctionInfo {
    SdkFunction id;
    const char* name;
    ResultKind result;
    // A status besides 0 that callers treat as success (0 when there is none):
    // 7 "already initialised" for vx_core_init, 2 "incompatible stream" for connect.
    std::uint8_t alsoSuccess;
};

const SdkFunctionInfo& sdkFunctionInfo(SdkFunction function);
std::optional<SdkFunction> findSdkFunction(std::string_view name);

// Whether `function` can show `kind` (a status needs a byte result, a null
// needs a pointer result; throwing fits every function).
bool faultFits(SdkFunction function, FaultKind kind);

// A fault status with which the function still does its normal work.
bool statusStillWorks(SdkFunction function, std::uint8_t status);

}  // namespace vxsim::detail
