// Turning the SDK's per-channel sample arrays into a chunk's samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/data_chunk.h"

// Fills chunk.samples (channelCount * sampleCount values, channel-fastest)
// from one array per channel, converting each element by its channel's type
// code. A channel whose pointer is null, or whose code is not one the
// gateway reads, holds zeros; `types` null reads no channel. Every value is
// written once, a cache-sized tile of samples by channels at a time; the
// samples are the chunk's one allocation. Runs on the SDK's thread;
// allocates nothing else.
void convertChannels(DataChunk& chunk, const void* const* channelData, const std::uint8_t* types);

// Bytes of one element of a channel of type `code`; 0 for a code the
// gateway does not read.
std::size_t channelElementSize(std::uint8_t code);
