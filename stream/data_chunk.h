// One block of streamed samples with the metadata it was received with.
#pragma once

#include <cstdint>
#include <vector>

struct DataChunk {
    // channelCount * sampleCount values, channel-fastest: sample k of the
    // channel at position c is at k * channelCount + c, which is exactly the
    // column-major layout of a channels-by-samples matrix.
    std::vector<double> samples;
    std::uint64_t channelCount = 0;
    std::uint64_t sampleCount = 0;
    // Wall-clock seconds since the Unix epoch when the chunk was built.
    double receivedAt = 0.0;
    // Rate in force when the chunk was built: 0 none set, -1 unknown code.
    std::int32_t sampleRateHz = 0;
};
