// Reading streamed chunks: take them from the queue under its lock, then
// describe them and copy their samples out with no lock held. The samples
// go once, chunk by chunk, into storage the reader provides (a MATLAB
// matrix, a program's buffer): nothing is copied in between.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/chunk_queue.h"

// What a read asks for: how long to wait for a first chunk (none when <= 0),
// and whether to take every queued chunk (drain) or a copy of the newest.
struct ChunkReadOptions {
    std::int32_t timeoutMs = 0;
    bool drain = true;
};

// Any thread but the SDK's. Waits up to timeoutMs for a chunk while one can
// still come; takes the queued chunks of the first one's channel count
// (drain) or a copy of the newest one (the queue keeps it), and the dropped
// count, which starts again from 0. See ChunkQueue::takeChunks.
ChunkCollection collectChunks(std::int32_t timeoutMs, bool drain);
ChunkCollection collectChunks(const ChunkReadOptions& options);

// What a read says of its chunks; as initialised, a read of nothing.
struct ChunkSummary {
    bool available = false;
    std::uint64_t channelCount = 0;
    std::uint64_t chunkCount = 0;
    std::vector<double> chunkSizes;  // samples of each chunk
    std::uint64_t droppedChunks = 0;
    std::vector<double> receivedAt;  // each chunk's, Unix seconds
    std::uint64_t sampleCount = 0;
    std::int32_t sampleRateHz = 0;  // the last chunk's; below 1: none known
};

// "vexora:mex:runtimeError" for a collection of mixed channel counts, which
// no read makes.
ChunkSummary summarizeChunks(const ChunkCollection& collection);

// Writes the collection's samples, chunks side by side, as a column-major
// channelCount-by-sampleCount matrix (the summary's) at `destination`,
// which must hold that many values: one block copy per chunk.
void copyChunkSamples(const ChunkCollection& collection, double* destination);
