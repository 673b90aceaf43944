// The "connect" command: a new manager, the SDK's connect call on a worker
// thread, then a bounded wait for the device to report itself connected.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mex.h"
#include "vxcore.h"

// How the SDK reports completion of one connect call. Written by
// onConnectResult on an SDK thread, read by waitForConnection; both under
// `mutex`, which is never held across an SDK call.
struct ConnectWait {
    std::mutex mutex;
    bool done = false;                // onConnectResult has been called
    std::uint8_t connectedValue = 0;  // its flag, non-zero = connected
};

// Lends a ConnectWait to the SDK for as long as the registration lives. The
// SDK gets an opaque token as user pointer, not the record's address: a
// completion callback may come late, twice or never, and a token only finds
// the record while it is registered. MATLAB's thread only; one at a time.
class ConnectWaitRegistration {
public:
    explicit ConnectWaitRegistration(std::shared_ptr<ConnectWait> wait);
    ~ConnectWaitRegistration();
    ConnectWaitRegistration(const ConnectWaitRegistration&) = delete;
    ConnectWaitRegistration& operator=(const ConnectWaitRegistration&) = delete;

    // The user pointer to hand to vx_eeg_manager_connect.
    void* callbackData() const { return token_; }

private:
    void* token_;
};

// What the worker thread receives; the thread owns its copy and frees it when
// it ends. The wait is named by its token (see ConnectWaitRegistration).
struct ConnectTask {
    void* waitToken;
    std::uint8_t& status;       // 255 until the connect call returns
    std::string& failure;       // the exception's text when the connect call throws
    bool& threw;                // the connect call threw (its text may be empty)
    const std::string& deviceName;
};

// The worker thread's body. Runs vx_eeg_manager_connect on the gateway's
// manager; nothing it catches leaves the thread.
void connectWorker(ConnectTask task) noexcept;

// The SDK's completion callback, called on any SDK thread, during or after
// the connect call, any number of times. Records the flag in the registered
// ConnectWait that `userData` names; an unknown or stale token is ignored.
extern "C" void onConnectResult(vx_bool connected, void* userData);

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

mxArray* handleConnect(const mxArray* payload);
