// The chunk callback handed to the SDK by start_stream.
#pragma once

#include <cstdint>

// On the SDK's delivery thread: converts one chunk of per-channel sample
// arrays into a DataChunk and queues it. userData is the GatewayState. Nothing
// escapes into the SDK: a chunk that cannot be built is lost uncounted.
extern "C" void onDeviceChunk(const void* const* channelData, std::uint64_t sampleCount, void* userData);
