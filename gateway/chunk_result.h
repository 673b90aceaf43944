// The "read_chunk" result: the chunks' samples written once, straight into
// a MATLAB matrix, and their metadata.
#pragma once

#include "mex.h"
#include "stream/chunk_queue.h"

// A channels-by-samples matrix with the chunks side by side, and `meta`.
mxArray* packChunkResult(const ChunkCollection& collection);
