// Disconnecting: the device let go of, the manager released.
#pragma once

#include <cstdint>

struct DisconnectResult {
    bool wasConnected;
    bool wasStreaming;
    std::uint64_t drainedChunks;  // unread chunks discarded
};

// Never fails because of the SDK.
DisconnectResult disconnectDevice();
