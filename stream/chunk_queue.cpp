#include "stream/chunk_queue.h"

#include <mutex>
#include <utility>

#include "core/gateway_state.h"

namespace {

// Caller holds queueMutex.
void dropOldestBeyond(GatewayState& state, std::uint64_t keep) {
    while (state.chunks.size() > keep) {
        state.chunks.pop_front();
        ++state.droppedChunks;
    }
}

}  // namespace

void pushChunk(DataChunk chunk) {
    GatewayState& state = gatewayState();
    {
        std::lock_guard<std::mutex> lock(state.queueMutex);
        dropOldestBeyond(state, state.maxBufferChunks - 1);
        state.chunks.push_back(std::move(chunk));
    }
    state.queueReady.notify_all();
}

void setMaxBufferChunks(std::uint64_t bound) {
    GatewayState& state = gatewayState();
    std::lock_guard<std::mutex> lock(state.queueMutex);
    state.maxBufferChunks = bound;
    dropOldestBeyond(state, bound);
}

std::uint64_t drainChunks(bool resetDropped) {
    GatewayState& state = gatewayState();
    std::lock_guard<std::mutex> lock(state.queueMutex);
    const std::uint64_t count = state.chunks.size();
    state.chunks.clear();  // allocates nothing, so only the lock can fail here
    if (resetDropped) {
        state.droppedChunks = 0;
    }
    return count;
}
