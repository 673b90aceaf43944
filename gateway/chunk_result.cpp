#include "gateway/chunk_result.h"

#include "mex_api/result_builders.h"
#include "stream/chunk_reader.h"

namespace {

mxArray* metaToStruct(const ChunkSummary& meta) {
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
    const ChunkSummary summary = summarizeChunks(collection);
    if (!summary.available) {
        return makeResult({{"data", makeEmptyMatrix()}, {"meta", metaToStruct(summary)}});
    }
    // Every element is one chunk's: the matrix is left unset, and its memory
    // touched once, by one block copy per chunk.
    mxArray* data =
        makeUnsetMatrix(static_cast<std::size_t>(summary.channelCount), static_cast<std::size_t>(summary.sampleCount));
    copyChunkSamples(collection, mxGetDoubles(data));
    return makeResult({{"data", data}, {"meta", metaToStruct(summary)}});
}
