#include "device/connect.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <thread>
#include <utility>

#include "core/core_init.h"
#include "core/gateway_state.h"
#include "core/poll_period.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "device/device_info.h"
#include "core/teardown.h"
#include "gateway/matlab/mex_failure.h"
#include "gateway/matlab/payload_readers.h"
#include "gateway/matlab/result_builders.h"

namespace {

constexpr std::int32_t kConnectWaitLimitMs = 30000;

struct AcceptedStatus {
    SdkStatus status;
    ConnectReport report;
};

// The connect call's statuses that go on to the wait; every other status is
// an error. The report describes the connection when it came up.
constexpr std::array<AcceptedStatus, 2> kAcceptedStatuses{{
    {SdkStatus::Ok, {"success", "Connected successfully."}},
    {SdkStatus::UnsupportedDevice, {"incompatible_stream", "Device stream is incompatible. Update the firmware."}},
}};

// A result whose `connected` is false must not read as a success, whatever
// the connect call returned (`status` still carries its code): it says
// whether the device reported the failure through the completion callback or
// simply did not come up before the wait's deadline.
constexpr ConnectReport kCallbackReportedFailure{"connect_failed",
                                                 "The device reported that the connection failed."};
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

// Why the SDK is handed a token rather than the ConnectWait's address: it may
// call onConnectResult after connect has returned (the deadline passed, or the
// device came up before the callback), more than once, or never, and nothing
// tells the gateway when the last call has been made. A pointer would have to
// keep its record alive forever; a token can be checked. The registry lends
// one record at a time, for the span of one connect. The callback looks its
// token up under the registry's lock and takes shared ownership of the record,
// then writes it under the record's own mutex once the registry's is released
// (never two locks at once). After the connect the slot is empty: a late
// callback finds nothing and does nothing, and the record goes with its last
// owner, so at most one record is ever held. Tokens are never reused within a
// load, so a late callback of an earlier connect cannot end a later connect's
// wait.
struct WaitRegistry {
    std::mutex mutex;
    std::uintptr_t lastToken = 0;
    std::uintptr_t lentToken = 0;  // 0: nothing lent
    std::shared_ptr<ConnectWait> lentWait;
};

WaitRegistry& waitRegistry() {
    static WaitRegistry registry;
    return registry;
}

std::shared_ptr<ConnectWait> findLentWait(void* token) {
    WaitRegistry& registry = waitRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.lentToken == 0 || reinterpret_cast<std::uintptr_t>(token) != registry.lentToken) {
        return nullptr;
    }
    return registry.lentWait;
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

}  // namespace

ConnectWaitRegistration::ConnectWaitRegistration(std::shared_ptr<ConnectWait> wait) {
    WaitRegistry& registry = waitRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.lentToken = ++registry.lastToken;
    registry.lentWait = std::move(wait);
    token_ = reinterpret_cast<void*>(registry.lentToken);
}

ConnectWaitRegistration::~ConnectWaitRegistration() {
    std::shared_ptr<ConnectWait> released;
    WaitRegistry& registry = waitRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.lentToken = 0;
    released = std::move(registry.lentWait);  // freed after the lock, if this was the last owner
}

void connectWorker(ConnectTask task) noexcept {
    try {
        task.status = vx_eeg_manager_connect(gatewayState().manager, task.deviceName.c_str(), &onConnectResult,
                                             task.waitToken);
    } catch (const std::exception& error) {
        task.threw = true;
        storeFailure(task.failure, error.what());
    } catch (...) {
        task.threw = true;
        storeFailure(task.failure, "unknown native exception");
    }
}

ConnectReport connectReport(std::uint8_t status, bool connected, ConnectWait& wait) {
    if (!connected) {
        return callbackReportedFailure(wait) ? kCallbackReportedFailure : kDidNotComeUp;
    }
    // Every other status has failed the command before a result is built.
    const AcceptedStatus* accepted = acceptedStatus(toSdkStatus(status));
    return accepted != nullptr ? accepted->report : kAcceptedStatuses.front().report;
}

extern "C" void onConnectResult(vx_bool connected, void* userData) {
    try {
        const std::shared_ptr<ConnectWait> wait = findLentWait(userData);
        if (wait == nullptr) {
            return;
        }
        const std::lock_guard<std::mutex> lock(wait->mutex);
        wait->done = true;
        wait->connectedValue = connected;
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

mxArray* handleConnect(const mxArray* payload) {
    const std::string deviceName = readStringField(payload, "device_name");
    ensureCoreInitialized();
    teardownManager();

    GatewayState& state = gatewayState();
    state.manager = vx_eeg_manager_new();
    if (state.manager == nullptr) {
        raiseError("vexora:mex:runtimeError", "vx_eeg_manager_new returned null.");
    }
    VxEegManager* manager = state.manager;
    void* const linkToken = state.chunkQueue.beginLink();
    sdkCallQuiet([&] { vx_eeg_manager_set_callback_disconnect(manager, &onDeviceDisconnect, linkToken); });

    const auto wait = std::make_shared<ConnectWait>();
    const ConnectWaitRegistration registration(wait);
    std::uint8_t status = 255;
    std::string failure;
    bool threw = false;
    std::thread worker(&connectWorker, ConnectTask{registration.callbackData(), status, failure, threw, deviceName});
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

    const bool connected = waitForConnection(*wait, kConnectWaitLimitMs);
    const ConnectReport report = connectReport(status, connected, *wait);
    mxArray* deviceInfo = nullptr;
    mxArray* deviceFeatures = nullptr;
    if (connected) {
        state.streamIncompatible = code == SdkStatus::UnsupportedDevice;
        const DeviceInfoRecord* info =
            sdkCall("vx_eeg_manager_get_device_info", [&] { return vx_eeg_manager_get_device_info(manager); });
        if (info != nullptr) {
            deviceInfo = deviceInfoToStruct(*info);
            const VxDeviceFeatures* features = fetchFeatures(*info);
            if (features != nullptr) {
                deviceFeatures = featuresToStruct(features);
            }
        }
    } else {
        teardownManager();
    }

    mxArray* result = makeResultStruct({"connected", "device_features", "device_info", "device_name",
                                        "incompatible_stream", "message", "status", "status_name"});
    mxSetField(result, 0, "connected", makeFlag(connected));
    mxSetField(result, 0, "device_features", deviceFeatures != nullptr ? deviceFeatures : makeEmptyMatrix());
    mxSetField(result, 0, "device_info", deviceInfo != nullptr ? deviceInfo : makeEmptyMatrix());
    mxSetField(result, 0, "device_name", makeText(deviceName));
    mxSetField(result, 0, "incompatible_stream", makeFlag(code == SdkStatus::UnsupportedDevice));
    mxSetField(result, 0, "message", makeText(report.message));
    mxSetField(result, 0, "status", makeNumber(status));
    mxSetField(result, 0, "status_name", makeText(report.statusName));
    return result;
}
