// The device link: the current manager's disconnect callback and the token
// it is registered with. A link begins with each new manager (connect) and
// ends with its teardown; only the current link may report itself lost, which
// raises the chunk queue's link-lost flag so that waiting readers stop.
//
// Why a token and a wait: the SDK calls the disconnect callback on its own
// thread, whenever it likes, and nothing promises that a call is over once
// the manager is gone. The callback is therefore handed a token; it enters
// only with the current one and counts itself inside. Ending the link waits
// until no call is inside and only then lowers the flag, so no report of an
// ended link can raise it afterwards, for this link or the next.
//
// Threading: one mutex guards the token and the count; it is never held
// across an SDK or MATLAB call, nor together with the chunk queue's lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/sdk_callbacks.h"
#include "vxcore.h"

class ChunkQueue;

class DeviceLink {
public:
    // The flag it raises and lowers is `queue`'s.
    explicit DeviceLink(ChunkQueue& queue) : queue_(queue) {}

    // MATLAB's thread (connect), after the previous link has ended: lowers
    // the flag, then returns the new link's token.
    void* begin();
    // MATLAB's thread: the current link's token (null without a link).
    void* currentToken() const;
    // SDK's thread (the disconnect callback). Raises the flag when `token` is
    // the current link's; any other is ignored.
    void reportLost(void* token);
    // MATLAB's thread (teardown): refuses every later report, waits until no
    // report is inside, then lowers the flag.
    void end();

private:
    ChunkQueue& queue_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;  // notified when the last report leaves
    std::uintptr_t lastToken_ = 0;  // tokens are never reused within a load
    std::uintptr_t token_ = 0;      // 0: no link
    std::uint64_t reportsInside_ = 0;
};

// The one link, on the gateway state's chunk queue; created on first use.
DeviceLink& deviceLink();

// MATLAB's thread (connect), for a new manager: begins its link and registers
// the disconnect callback with the link's token. Never fails because of the
// SDK.
void openDeviceLink(VxEegManager* manager);

// MATLAB's thread (teardown): registers the disconnect callback again with
// the current link's token; it is never set to null. Never fails because of
// the SDK.
void registerLinkCallback(VxEegManager* manager);

// The disconnect callback, onDeviceDisconnect, is declared with the other SDK
// callbacks in core/sdk_callbacks.h.
