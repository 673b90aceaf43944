#include "core/sdk_status.h"

#include <cstddef>
#include <iterator>

#include "core/gateway_failure.h"

namespace {

struct StatusRow {
    unsigned code;
    const char* name;
    const char* identifier;
};

// One row per code, in code order; the last row also answers every code
// beyond the table.
constexpr StatusRow kSdkStatusRows[] = {
    {0, "VX_ERROR_OK", "vexora:sdk:error"},
    {1, "VX_ERROR_CONNECTION", "vexora:sdk:connection"},
    {2, "VX_ERROR_UNSUPPORTED_DEVICE", "vexora:sdk:unsupportedDevice"},
    {3, "VX_ERROR_WRONG_VALUE", "vexora:sdk:wrongValue"},
    {4, "VX_ERROR_BLUETOOTH_DISABLED", "vexora:sdk:bluetoothNotEnabled"},
    {5, "VX_ERROR_BLUETOOTH_ADAPTER_NOT_FOUND", "vexora:sdk:bluetoothAdapterNotFound"},
    {6, "VX_ERROR_ADAPTER_OUT_OF_INDEX", "vexora:sdk:adapterOutOfIndex"},
    {7, "VX_ERROR_UPDATE_FILE_NOT_FOUND", "vexora:sdk:updateFileNotFound"},
    {8, "VX_ERROR_UPDATE_INITIATED_UNSUCCESSFULLY", "vexora:sdk:updateStartFailed"},
    {9, "VX_ERROR_UPDATE_FAILED_DEVICE_DISCONNECTED", "vexora:sdk:updateDisconnected"},
    {10, "VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING", "vexora:sdk:annotationUnavailableCalibrating"},
    {11, "VX_ERROR_NO_DEVICES_FOUND", "vexora:sdk:noDevicesFound"},
    {12, "VX_ERROR_NOT_ALL_MANAGERS_CLOSED", "vexora:sdk:notAllManagersClosed"},
    {13, "VX_ERROR_CORE_NOT_INITIALIZED", "vexora:sdk:coreNotInitialized"},
    {14, "VX_ERROR_PATH_NOT_FOUND", "vexora:sdk:pathNotFound"},
    {15, "VX_ERROR_UNKNOWN", "vexora:sdk:error"},
};

constexpr StatusRow kInitStatusRows[] = {
    {0, "VX_INIT_ERROR_OK", "vexora:sdk:initFailed"},
    {1, "VX_INIT_ERROR_CONFIG_TYPE", "vexora:sdk:configType"},
    {2, "VX_INIT_ERROR_WRONG_ADAPTER_VALUE", "vexora:sdk:wrongAdapterValue"},
    {3, "VX_INIT_ERROR_INCOMPATIBLE_VERSION", "vexora:sdk:incompatibleVersion"},
    {4, "VX_INIT_ERROR_NOT_ENABLED", "vexora:sdk:bluetoothNotEnabled"},
    {5, "VX_INIT_ERROR_NOT_FOUND", "vexora:sdk:bluetoothAdapterNotFound"},
    {6, "VX_INIT_ERROR_CONFIG_PARSE", "vexora:sdk:configParse"},
    {7, "VX_INIT_WARNING_ALREADY_INITIALIZED", "vexora:sdk:initFailed"},
    {8, "VX_INIT_ERROR_INVALID_PATH", "vexora:sdk:invalidPath"},
    {9, "VX_INIT_ERROR_UNKNOWN", "vexora:sdk:initFailed"},
};

template <std::size_t N>
constexpr bool rowsInCodeOrder(const StatusRow (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].code != i) {
            return false;
        }
    }
    return true;
}

static_assert(rowsInCodeOrder(kSdkStatusRows), "one SdkStatus row per code, in order");
static_assert(rowsInCodeOrder(kInitStatusRows), "one InitStatus row per code, in order");
static_assert(std::size(kSdkStatusRows) == static_cast<std::size_t>(SdkStatus::PathNotFound) + 2,
              "every SdkStatus has its row, plus the unknown row");
static_assert(std::size(kInitStatusRows) == static_cast<std::size_t>(InitStatus::InvalidPath) + 2,
              "every InitStatus has its row, plus the unknown row");

template <std::size_t N>
const StatusRow& rowFor(const StatusRow (&rows)[N], std::uint8_t code) {
    return code < N ? rows[code] : rows[N - 1];
}

}  // namespace

std::string sdkStatusName(SdkStatus status) { return rowFor(kSdkStatusRows, static_cast<std::uint8_t>(status)).name; }

const char* sdkStatusIdentifier(SdkStatus status) {
    return rowFor(kSdkStatusRows, static_cast<std::uint8_t>(status)).identifier;
}

std::string initStatusName(InitStatus status) {
    return rowFor(kInitStatusRows, static_cast<std::uint8_t>(status)).name;
}

const char* initStatusIdentifier(InitStatus status) {
    return rowFor(kInitStatusRows, static_cast<std::uint8_t>(status)).identifier;
}

void raiseSdkStatus(const char* prefix, SdkStatus status) {
    raiseError(sdkStatusIdentifier(status), prefix + sdkStatusName(status) + ".");
}

void raiseInitStatus(const char* prefix, InitStatus status) {
    raiseError(initStatusIdentifier(status), prefix + initStatusName(status) + ".");
}
