#include "stream/chunk_reader.h"

#include <algorithm>

#include "core/gateway_state.h"
#include "gateway/matlab/mex_failure.h"
#include "gateway/matlab/payload_readers.h"
#include "gateway/matlab/result_builders.h"

ChunkCollection collectChunks(std::int32_t timeoutMs, bool drain) {
    return gatewayState().chunkQueue.takeChunks(timeoutMs, drain);
}

mxArray* packChunkResult(const ChunkCollection& collection) {
    mxArray* result = makeResultStruct({"data", "meta"});
    mxArray* meta = makeResultStruct({"available", "channel_count", "chunk_count", "chunk_sizes", "dropped_chunks",
                                      "received_at", "sample_count", "sample_frequency_hz"});
    mxSetField(result, 0, "meta", meta);
    mxSetField(meta, 0, "dropped_chunks", makeCount(collection.droppedChunks));

    if (!collection.available || collection.chunks.empty()) {
        mxSetField(result, 0, "data", makeEmptyMatrix());
        mxSetField(meta, 0, "available", makeFlag(false));
        mxSetField(meta, 0, "channel_count", makeNumber(0));
        mxSetField(meta, 0, "chunk_count", makeNumber(0));
        mxSetField(meta, 0, "chunk_sizes", makeEmptyMatrix());
        mxSetField(meta, 0, "received_at", makeEmptyMatrix());
        mxSetField(meta, 0, "sample_count", makeNumber(0));
        mxSetField(meta, 0, "sample_frequency_hz", makeEmptyMatrix());
        return result;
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

    mxArray* data = mxCreateDoubleMatrix(static_cast<std::size_t>(channels), static_cast<std::size_t>(totalSamples),
                                         mxREAL);
    double* column = mxGetDoubles(data);
    for (const DataChunk& chunk : collection.chunks) {
        // Channel-fastest chunk layout is the matrix's column-major layout.
        column = std::copy(chunk.samples.begin(), chunk.samples.end(), column);
    }
    mxSetField(result, 0, "data", data);

    const std::int32_t rate = collection.chunks.back().sampleRateHz;
    mxSetField(meta, 0, "available", makeFlag(true));
    mxSetField(meta, 0, "channel_count", makeCount(channels));
    mxSetField(meta, 0, "chunk_count", makeCount(collection.chunks.size()));
    mxSetField(meta, 0, "chunk_sizes", makeRowOrEmpty(sizes));
    mxSetField(meta, 0, "received_at", makeRowOrEmpty(receivedAt));
    mxSetField(meta, 0, "sample_count", makeCount(totalSamples));
    mxSetField(meta, 0, "sample_frequency_hz", rate >= 1 ? makeNumber(rate) : makeEmptyMatrix());
    return result;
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
