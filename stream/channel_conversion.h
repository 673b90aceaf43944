// Turning the SDK's per-channel sample arrays into a chunk's samples.
#pragma once

#include <cstdint>

#include "stream/data_chunk.h"

// Fills chunk.samples (channelCount * sampleCount values, channel-fastest)
// from one array per channel, converting each element by its channel's type
// code. A channel whose pointer is null, or whose code is not one the
// gateway reads, holds zeros; `types` null reads no channel. Every value is
// written once, in the order of the chunk's memory; the samples are the
// chunk's one allocation. Runs on the SDK's thread; allocates nothing else.
void convertChannels(DataChunk& chunk, const void* const* channelData, const std::uint8_t* types);
