#include "device/connect.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "core/core_init.h"
#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/poll_period.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "device/device_info.h"
#include "device/device_link.h"
#include "device/device_models.h"
#include "device/manager_teardown.h"
#include "stream/stream_state.h"

namespace {

constexpr std::int32_t kConnectWaitLimitMs = 30000;

struct AcceptedStatus {
    SdkStatus status;
    ConnectReport report;
};

// The connect call's statuses that go on to the wait; every other status is
// an error. The report describes the connection when it came up.
constexpr AcceptedStatus kAcceptedStatuses[] = {
    {SdkStatus::Ok, {"success", "Connected successfully."}},
    {SdkStatus::UnsupportedDevice, {"incompatible_stream", "Device stream is incompatible. Update the firmware."}},
};

// A result whose `connected` is false must not read as a success, whatever
// the connect call returned (`status` still carries its code): it says
// whether the device reported the failure through the completion callback or
// simply did not come up before the wait's deadline.
constexpr ConnectReport kCallbackReportedFailure{"connect_failed", "The device reported that the connection failed."};
constexpr ConnectReport kDidNotComeUp{"timeout", "The device did not come up within 30 s."};
static_assert(kConnectWaitLimitMs == 30000, "the timeout message names the wait limit");

const AcceptedStatus* acceptedStatus(SdkStatus status) {
    for (const AcceptedStatus& row : kAcceptedStatuses) {
        if (row.status == status) {
            return &row;
        }
    }
    return nullptr;
}

bool callbackReportedFailure(ConnectWait& wait) {
    const std::lock_guard<std::mutex> lock(wait.mutex);
    return wait.done && wait.connectedValue == 0;
}

// Storing the text may itself run out of memory; the fallback fits into the
// string's own buffer, so nothing escapes the worker thread.
void storeFailure(std::string& failure, const char* text) noexcept {
    try {
        failure = text;
    } catch (...) {
        failure = "out of memory";
    }
}

// What the worker thread receives; the thread owns its copy and frees it when
// it ends.
struct ConnectTask {
    const SdkCallbacks& callbacks;
    void* callbackData;    // the connect's generation (see ConnectWait)
    std::uint8_t& status;  // 255 until the connect call returns
    std::string& failure;  // the exception's text when the connect call throws
    bool& threw;           // the connect call threw (its text may be empty)
    const std::string& deviceName;
};

// Runs vx_eeg_manager_connect on the gateway's manager; nothing it catches
// leaves the thread.
void connectWorker(ConnectTask task) noexcept {
    try {
        task.status = vx_eeg_manager_connect(gatewayState().manager, task.deviceName.c_str(),
                                             task.callbacks.connectResult, task.callbacks.userData(task.callbackData));
    } catch (const std::exception& error) {
        task.threw = true;
        storeFailure(task.failure, error.what());
    } catch (...) {
        task.threw = true;
        storeFailure(task.failure, "unknown native exception");
    }
}

// A new manager in place of any earlier one, with its disconnect callback.
void replaceManager() {
    teardownManager();
    GatewayState& state = gatewayState();
    state.manager = vx_eeg_manager_new();
    if (state.manager == nullptr) {
        raiseError("vexora:mex:runtimeError", "vx_eeg_manager_new returned null.");
    }
    openDeviceLink(state.manager);
}

// The connect call, on a worker thread; returns its status. A throw, or a
// status that does not go on to the wait, releases the manager and fails the
// command.
std::uint8_t runConnectCall(const std::string& deviceName) {
    std::uint8_t status = 255;
    std::string failure;
    bool threw = false;
    std::thread worker(&connectWorker,
                       ConnectTask{sdkCallbacks(), beginConnectWait(), status, failure, threw, deviceName});
    worker.join();

    // A throw is reported as one even when its text is empty.
    if (threw) {
        teardownManager();
        raiseError("vexora:sdk:nativeException", "vx_eeg_manager_connect threw native exception: " + failure);
    }
    const SdkStatus code = toSdkStatus(status);
    if (acceptedStatus(code) == nullptr) {
        teardownManager();
        raiseSdkStatus("vx_eeg_manager_connect failed with status ", code);
    }
    return status;
}

struct ConnectOutcome {
    std::uint8_t status;  // the connect call's
    bool connected;
    ConnectReport report;
};

// A new manager, the connect call and the wait for the device. A device that
// did not come up is let go of again.
ConnectOutcome runConnect(const std::string& deviceName) {
    replaceManager();
    const std::uint8_t status = runConnectCall(deviceName);
    ConnectWait& wait = connectWait();
    const bool connected = waitForConnection(wait, kConnectWaitLimitMs);
    const ConnectReport report = connectReport(status, connected, wait);
    if (connected) {
        gatewayState().streamIncompatible = toSdkStatus(status) == SdkStatus::UnsupportedDevice;
    } else {
        teardownManager();
    }
    return {status, connected, report};
}

// The connected device's information and features, each absent when the
// SDK gives none.
struct DeviceDescription {
    std::optional<DeviceInfo> info;
    std::optional<DeviceFeatures> features;
};

DeviceDescription describeDevice(VxEegManager* manager) {
    const DeviceInfoRecord* info =
        sdkCall("vx_eeg_manager_get_device_info", [&] { return vx_eeg_manager_get_device_info(manager); });
    // The latency the clock fit assumes is the model's until set for the device.
    streamState().streamClock.useModelLatency(deviceModel(info != nullptr ? info->model : 0xFF).linkLatencyMs * 1e-3);
    DeviceDescription description;
    if (info == nullptr) {
        return description;
    }
    description.info = readDeviceInfo(*info);
    const VxDeviceFeatures* features = fetchFeatures(*info);
    if (features != nullptr) {
        description.features = readFeatures(features);
    }
    return description;
}

}  // namespace

ConnectWait& connectWait() {
    static ConnectWait wait;
    return wait;
}

void* beginConnectWait() {
    ConnectWait& wait = connectWait();
    const std::lock_guard<std::mutex> lock(wait.mutex);
    ++wait.generation;
    wait.done = false;
    wait.connectedValue = 0;
    return reinterpret_cast<void*>(wait.generation);
}

extern "C" void onConnectResult(vx_bool connected, void* userData) {
    try {
        ConnectWait& wait = connectWait();
        const std::lock_guard<std::mutex> lock(wait.mutex);
        if (reinterpret_cast<std::uintptr_t>(userData) != wait.generation) {
            return;
        }
        wait.done = true;
        wait.connectedValue = connected;
    } catch (...) {
        // A failed lock must not unwind into the SDK; the wait then runs to its deadline.
    }
}

bool waitForConnection(ConnectWait& wait, std::int32_t limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool reported = false;
    std::uint8_t reportedValue = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (isConnected()) {
            return true;
        }
        {
            const std::lock_guard<std::mutex> lock(wait.mutex);
            if (wait.done) {
                reported = true;
                reportedValue = wait.connectedValue;
            }
        }
        if (reported && reportedValue == 0) {
            break;
        }
        std::this_thread::sleep_for(kPollPeriod);
    }
    return isConnected();
}

ConnectReport connectReport(std::uint8_t status, bool connected, ConnectWait& wait) {
    if (!connected) {
        return callbackReportedFailure(wait) ? kCallbackReportedFailure : kDidNotComeUp;
    }
    // Every other status has failed the command before a result is built.
    const AcceptedStatus* accepted = acceptedStatus(toSdkStatus(status));
    return accepted != nullptr ? accepted->report : kAcceptedStatuses[0].report;
}

ConnectResult connectDevice(const ConnectOptions& options) {
    ensureCoreInitialized();
    const ConnectOutcome outcome = runConnect(options.deviceName);
    DeviceDescription device;
    if (outcome.connected) {
        device = describeDevice(gatewayState().manager);
    }
    const bool incompatible = toSdkStatus(outcome.status) == SdkStatus::UnsupportedDevice;
    return {outcome.connected, outcome.status, outcome.report, incompatible, device.info, device.features};
}
