// One block of streamed samples with the metadata it was received with.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/default_init_allocator.h"

// A chunk's values are written once, by the conversion: its storage is not
// zero-filled before.
using ChunkSamples = std::vector<double, DefaultInitAllocator<double>>;

struct DataChunk {
    // channelCount * sampleCount values, channel-fastest: sample k of the
    // channel at position c is at k * channelCount + c, which is exactly the
    // column-major layout of a channels-by-samples matrix.
    ChunkSamples samples;
    std::uint64_t channelCount = 0;
    std::uint64_t sampleCount = 0;
    // Wall-clock seconds since the Unix epoch when the chunk was built.
    double receivedAt = 0.0;
    // Rate in force when the chunk was built: 0 none set, -1 unknown code.
    std::int32_t sampleRateHz = 0;
};
