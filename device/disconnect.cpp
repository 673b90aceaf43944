#include "device/disconnect.h"

#include <cstdint>

#include "core/gateway_state.h"
#include "device/manager_teardown.h"
#include "mex_api/result_builders.h"

mxArray* handleDisconnect(const mxArray*) {
    const bool wasConnected = isConnected();
    const bool wasStreaming = isStreaming();
    const std::uint64_t drained = teardownManager();
    return makeResult({
        {"disconnected", makeFlag(true)},
        {"drained_chunks", makeCount(drained)},
        {"was_connected", makeFlag(wasConnected)},
        {"was_streaming", makeFlag(wasStreaming)},
    });
}
