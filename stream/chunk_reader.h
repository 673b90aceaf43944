// Reading streamed chunks into MATLAB: take them from the queue under its
// lock, then build the MATLAB arrays with no lock held.
#pragma once

#include <cstdint>
#include <vector>

#include "mex.h"
#include "stream/data_chunk.h"

struct ChunkCollection {
    bool available = false;
    std::uint64_t droppedChunks = 0;  // drops since the previous collection
    std::vector<DataChunk> chunks;    // oldest first
};

// MATLAB's thread. Waits up to timeoutMs (none when <= 0) for a chunk; takes
// every queued chunk (drain) or a copy of the newest one (the queue keeps it),
// and the dropped count, which starts again from 0.
ChunkCollection collectChunks(std::int32_t timeoutMs, bool drain);

// Builds the "read_chunk" result: a channels-by-samples matrix with the chunks
// side by side, and their metadata.
mxArray* packChunkResult(const ChunkCollection& collection);

mxArray* handleReadChunk(const mxArray* payload);
