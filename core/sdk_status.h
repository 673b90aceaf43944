// The SDK's two kinds of 8-bit status code, their names and the MATLAB error
// identifiers they are reported under. Only the low byte of a status is ever
// looked at; codes outside the tables map to the tables' last row.
#pragma once

#include <cstdint>
#include <string>

enum class SdkStatus : std::uint8_t {
    Ok = 0,
    Connection = 1,
    UnsupportedDevice = 2,
    WrongValue = 3,
    BluetoothDisabled = 4,
    BluetoothAdapterNotFound = 5,
    AdapterOutOfIndex = 6,
    UpdateFileNotFound = 7,
    UpdateInitiatedUnsuccessfully = 8,
    UpdateFailedDeviceDisconnected = 9,
    AnnotationUnavailableCalibrating = 10,
    NoDevicesFound = 11,
    NotAllManagersClosed = 12,
    CoreNotInitialized = 13,
    PathNotFound = 14,
};

enum class InitStatus : std::uint8_t {
    Ok = 0,
    ConfigType = 1,
    WrongAdapterValue = 2,
    IncompatibleVersion = 3,
    NotEnabled = 4,
    NotFound = 5,
    ConfigParse = 6,
    AlreadyInitialized = 7,
    InvalidPath = 8,
};

// The low byte of whatever the SDK returned.
constexpr SdkStatus toSdkStatus(unsigned value) { return static_cast<SdkStatus>(value & 0xFFu); }
constexpr InitStatus toInitStatus(unsigned value) { return static_cast<InitStatus>(value & 0xFFu); }

std::string sdkStatusName(SdkStatus status);
const char* sdkStatusIdentifier(SdkStatus status);
std::string initStatusName(InitStatus status);
const char* initStatusIdentifier(InitStatus status);

// 0 and 7 both leave the core ready.
constexpr bool initSucceeded(InitStatus status) {
    return status == InitStatus::Ok || status == InitStatus::AlreadyInitialized;
}

// Raise the status failure in its one form: prefix + status name + ".".
[[noreturn]] void raiseSdkStatus(const char* prefix, SdkStatus status);
[[noreturn]] void raiseInitStatus(const char* prefix, InitStatus status);
