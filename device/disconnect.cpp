#include "device/disconnect.h"

#include "core/gateway_state.h"
#include "device/manager_teardown.h"

DisconnectResult disconnectDevice() {
    const bool wasConnected = isConnected();
    const bool wasStreaming = isStreaming();
    const std::uint64_t drained = teardownManager();
    return {wasConnected, wasStreaming, drained};
}
