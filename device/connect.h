// Connecting: a new manager, the SDK's connect call on a worker
// thread, then a bounded wait for the device to report itself connected.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/sdk_callbacks.h"
#include "device/device_info.h"
#include "vxcore.h"

// What the SDK's completion callback reported for the current connect. The
// SDK may call onConnectResult after connect has returned (the deadline
// passed, or the device came up first), more than once, or never, and nothing
// tells the gateway when the last call has been made. So the gateway's record
// lives as long as the library, and the SDK is handed the connect's
// generation number rather than an address: a call that names another
// generation is ignored. Written by onConnectResult on an SDK thread, read on
// MATLAB's thread, both under `mutex`, which is never held across an SDK call.
struct ConnectWait {
    std::mutex mutex;
    std::uintptr_t generation = 0;    // the current connect's; never reused within a load
    bool done = false;                // onConnectResult has been called for it
    std::uint8_t connectedValue = 0;  // its flag, non-zero = connected
};

// The gateway's record, the one onConnectResult writes.
ConnectWait& connectWait();

// MATLAB's thread, before the connect call: the next generation, with nothing
// reported yet. Returns the user pointer to hand to vx_eeg_manager_connect.
void* beginConnectWait();

// The SDK's completion callback, onConnectResult, is declared with the other
// SDK callbacks in core/sdk_callbacks.h.

// Polls the device every 100 ms until it reports itself connected, the
// callback reports failure, or `limitMs` have passed on the steady clock;
// then checks the device once more. MATLAB's thread.
bool waitForConnection(ConnectWait& wait, std::int32_t limitMs);

// The `status_name` and `message` of a connect result. `status` is one the
// connect call may return without the command failing (0 or 2). A result
// without a connection never reads as a success: it tells a failure that the
// callback reported from a device that did not come up within the wait.
struct ConnectReport {
    const char* statusName;
    const char* message;
};
ConnectReport connectReport(std::uint8_t status, bool connected, ConnectWait& wait);

// What a connect is asked for.
struct ConnectOptions {
    std::string deviceName;  // as the scan names it
};

// What a connect did. A result whose `connected` is false never reads as a
// success; `status` is the connect call's own code either way.
struct ConnectResult {
    bool connected;
    std::uint8_t status;
    ConnectReport report;
    bool incompatibleStream;                       // the device came up with a stream the gateway cannot read
    std::optional<DeviceInfo> deviceInfo;          // connected, and the SDK gave its record
    std::optional<DeviceFeatures> deviceFeatures;  // ... and its features handle
};

// Initialises the core when it is not, then a new manager in place of any
// earlier one, the SDK's connect call on a worker thread and a bounded wait
// (30 s) for the device. Fails with the connect call's status or exception,
// the manager released; a device that does not come up is let go of again.
ConnectResult connectDevice(const ConnectOptions& options);
