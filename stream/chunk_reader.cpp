#include "stream/chunk_reader.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/gateway_state.h"
#include "mex_api/mex_failure.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"
#include "stream/stream_state.h"

ChunkCollection collectChunks(std::int32_t timeoutMs, bool drain) {
    return streamState().chunkQueue.takeChunks(timeoutMs, drain);
}

namespace {

// What the `meta` struct of a read says; as initialised, a read of nothing.
struct ChunkMeta {
    bool available = false;
    std::uint64_t channelCount = 0;
    std::uint64_t chunkCount = 0;
    std::vector<double> chunkSizes;
    std::uint64_t droppedChunks = 0;
    std::vector<double> receivedAt;
    std::uint64_t sampleCount = 0;
    std::int32_t sampleRateHz = 0;  // below 1: none known, reported as []
};

mxArray* metaToStruct(const ChunkMeta& meta) {
    return makeResult({
        {"available", makeFlag(meta.available)},
        {"channel_count", makeCount(meta.channelCount)},
        {"chunk_count", makeCount(meta.chunkCount)},
        {"chunk_sizes", makeRowOrEmpty(meta.chunkSizes)},
        {"dropped_chunks", makeCount(meta.droppedChunks)},
        {"received_at", makeRowOrEmpty(meta.receivedAt)},
        {"sample_count", makeCount(meta.sampleCount)},
        {"sample_frequency_hz", meta.sampleRateHz >= 1 ? makeNumber(meta.sampleRateHz) : makeEmptyMatrix()},
    });
}

}  // namespace

mxArray* packChunkResult(const ChunkCollection& collection) {
    ChunkMeta meta;
    meta.droppedChunks = collection.droppedChunks;
    if (!collection.available || collection.chunks.empty()) {
        return makeResult({{"data", makeEmptyMatrix()}, {"meta", metaToStruct(meta)}});
    }

    const std::uint64_t channels = collection.chunks.front().channelCount;
    std::uint64_t totalSamples = 0;
    std::vector<double> sizes;
    std::vector<double> receivedAt;
    sizes.reserve(collection.chunks.size());
    receivedAt.reserve(collection.chunks.size());
    for (const DataChunk& chunk : collection.chunks) {
        if (chunk.channelCount != channels) {  // a collection takes one channel count
            raiseError("vexora:mex:runtimeError", "Chunk channel count changed during collection.");
        }
        totalSamples += chunk.sampleCount;
        sizes.push_back(static_cast<double>(chunk.sampleCount));
        receivedAt.push_back(chunk.receivedAt);
    }

    // Every element is one chunk's: the matrix is left unset, and its memory
    // touched once, by one block copy per chunk.
    mxArray* data = makeUnsetMatrix(static_cast<std::size_t>(channels), static_cast<std::size_t>(totalSamples));
    double* column = mxGetDoubles(data);
    for (const DataChunk& chunk : collection.chunks) {
        // Channel-fastest chunk layout is the matrix's column-major layout.
        if (!chunk.samples.empty()) {
            std::memcpy(column, chunk.samples.data(), chunk.samples.size() * sizeof(double));
            column += chunk.samples.size();
        }
    }

    meta.available = true;
    meta.channelCount = channels;
    meta.chunkCount = collection.chunks.size();
    meta.chunkSizes = std::move(sizes);
    meta.receivedAt = std::move(receivedAt);
    meta.sampleCount = totalSamples;
    meta.sampleRateHz = collection.chunks.back().sampleRateHz;
    return makeResult({{"data", data}, {"meta", metaToStruct(meta)}});
}

mxArray* handleReadChunk(const mxArray* payload) {
    std::int32_t timeoutMs = 0;
    bool drain = true;
    if (hasFieldValue(payload, "timeout_ms")) {
        timeoutMs = truncateToInt32(readNumberField(payload, "timeout_ms", false));
    }
    if (hasFieldValue(payload, "drain")) {
        drain = readNumberField(payload, "drain", true) != 0.0;
    }
    const ChunkCollection collection = collectChunks(timeoutMs, drain);
    return packChunkResult(collection);
}
