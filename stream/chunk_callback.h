// The chunk callback handed to the SDK by start_stream.
#pragma once

#include <cstdint>

// On the SDK's delivery thread. userData is the token the chunk queue's intake
// gave start_stream: a call with any other token (a stream since closed) is
// refused before it touches the SDK. An admitted call converts the channels'
// sample arrays into a DataChunk and queues it; a chunk that cannot be built
// is counted as dropped. Nothing escapes into the SDK.
extern "C" void onDeviceChunk(const void* const* channelData, std::uint64_t sampleCount, void* userData);
