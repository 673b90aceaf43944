#include "device/disconnect.h"

#include <cstdint>

#include "core/gateway_state.h"
#include "core/teardown.h"
#include "gateway/matlab/result_builders.h"

mxArray* handleDisconnect(const mxArray*) {
    const bool wasConnected = isConnected();
    const bool wasStreaming = isStreaming();
    const std::uint64_t drained = teardownManager();
    mxArray* result = makeResultStruct({"disconnected", "drained_chunks", "was_connected", "was_streaming"});
    mxSetField(result, 0, "disconnected", makeFlag(true));
    mxSetField(result, 0, "drained_chunks", makeCount(drained));
    mxSetField(result, 0, "was_connected", makeFlag(wasConnected));
    mxSetField(result, 0, "was_streaming", makeFlag(wasStreaming));
    return result;
}
