// Reading streamed chunks into MATLAB: take them from the queue under its
// lock, then build the MATLAB arrays with no lock held.
#pragma once

#include <cstdint>

#include "mex.h"
#include "stream/chunk_queue.h"

// MATLAB's thread. Waits up to timeoutMs (none when <= 0) for a chunk while one
// can still come; takes the queued chunks of the first one's channel count
// (drain) or a copy of the newest one (the queue keeps it), and the dropped
// count, which starts again from 0. See ChunkQueue::takeChunks.
ChunkCollection collectChunks(std::int32_t timeoutMs, bool drain);

// Builds the "read_chunk" result: a channels-by-samples matrix with the chunks
// side by side, and their metadata.
mxArray* packChunkResult(const ChunkCollection& collection);

mxArray* handleReadChunk(const mxArray* payload);
