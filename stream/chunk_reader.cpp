#include "stream/chunk_reader.h"

#include <cstring>

#include "core/gateway_failure.h"
#include "stream/stream_state.h"

ChunkCollection collectChunks(std::int32_t timeoutMs, bool drain) {
    return streamState().chunkQueue.takeChunks(timeoutMs, drain);
}

ChunkCollection collectChunks(const ChunkReadOptions& options) {
    return collectChunks(options.timeoutMs, options.drain);
}

ChunkSummary summarizeChunks(const ChunkCollection& collection) {
    ChunkSummary summary;
    summary.droppedChunks = collection.droppedChunks;
    if (!collection.available || collection.chunks.empty()) {
        return summary;
    }

    const std::uint64_t channels = collection.chunks.front().channelCount;
    summary.chunkSizes.reserve(collection.chunks.size());
    summary.receivedAt.reserve(collection.chunks.size());
    for (const DataChunk& chunk : collection.chunks) {
        if (chunk.channelCount != channels) {  // a collection takes one channel count
            raiseError("vexora:mex:runtimeError", "Chunk channel count changed during collection.");
        }
        summary.sampleCount += chunk.sampleCount;
        summary.chunkSizes.push_back(static_cast<double>(chunk.sampleCount));
        summary.receivedAt.push_back(chunk.receivedAt);
    }
    summary.available = true;
    summary.channelCount = channels;
    summary.chunkCount = collection.chunks.size();
    summary.sampleRateHz = collection.chunks.back().sampleRateHz;
    return summary;
}

void copyChunkSamples(const ChunkCollection& collection, double* destination) {
    for (const DataChunk& chunk : collection.chunks) {
        // Channel-fastest chunk layout is the matrix's column-major layout.
        if (!chunk.samples.empty()) {
            std::memcpy(destination, chunk.samples.data(), chunk.samples.size() * sizeof(double));
            destination += chunk.samples.size();
        }
    }
}
