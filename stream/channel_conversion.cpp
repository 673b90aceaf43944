#include "stream/channel_conversion.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "vxcore.h"

namespace {

// count elements of one channel from element `first` on, as doubles.
template <typename Element>
void convertRun(const void* source, std::uint64_t first, std::size_t count, double* target) {
    const auto* bytes = static_cast<const unsigned char*>(source) + first * sizeof(Element);
    for (std::size_t k = 0; k < count; ++k) {
        Element value;
        std::memcpy(&value, bytes + k * sizeof(Element), sizeof(Element));  // the SDK promises no alignment
        target[k] = static_cast<double>(value);
    }
}

// All of one channel's elements as doubles `stride` apart.
template <typename Element>
void convertStrided(const void* source, std::size_t count, std::size_t stride, double* target) {
    const auto* bytes = static_cast<const unsigned char*>(source);
    for (std::size_t k = 0; k < count; ++k) {
        Element value;
        std::memcpy(&value, bytes + k * sizeof(Element), sizeof(Element));
        target[k * stride] = static_cast<double>(value);
    }
}

using RunConverter = void (*)(const void*, std::uint64_t, std::size_t, double*);
using StridedConverter = void (*)(const void*, std::size_t, std::size_t, double*);

struct ChannelType {
    std::uint8_t code;
    RunConverter run;
    StridedConverter strided;
};

// Channel element types by the SDK's type code; any other code is not read.
constexpr ChannelType kChannelTypes[] = {
    {VX_CHANNEL_FLOAT32, &convertRun<float>, &convertStrided<float>},
    {VX_CHANNEL_UINT8, &convertRun<std::uint8_t>, &convertStrided<std::uint8_t>},
    {VX_CHANNEL_UINT64, &convertRun<std::uint64_t>, &convertStrided<std::uint64_t>},
    {VX_CHANNEL_FLOAT64, &convertRun<double>, &convertStrided<double>},
};

// The type of channel c, or null when it is not read.
const ChannelType* typeOf(const void* const* channelData, const std::uint8_t* types, std::size_t c) {
    if (channelData == nullptr || channelData[c] == nullptr || types == nullptr) {
        return nullptr;
    }
    for (const ChannelType& type : kChannelTypes) {
        if (type.code == types[c]) {
            return &type;
        }
    }
    return nullptr;
}

// Each of the two scratch areas holds this many values: together they stay
// in the first-level cache beside the sources being read.
constexpr std::size_t kScratchValues = 2048;

// A chunk that fits the scratch area is in the first-level cache however it
// is written: channel by channel into zeroed storage is the quicker there
// (measured by bench/conversion_bench), and leaves channels not read at 0.
void convertInCache(DataChunk& chunk, const void* const* channelData, const std::uint8_t* types) {
    const auto channels = static_cast<std::size_t>(chunk.channelCount);
    const auto samples = static_cast<std::size_t>(chunk.sampleCount);
    chunk.samples.resize(channels * samples, 0.0);
    double* const target = chunk.samples.data();
    for (std::size_t c = 0; c < channels; ++c) {
        if (const ChannelType* type = typeOf(channelData, types, c)) {
            type->strided(channelData[c], samples, channels, target + c);
        }
    }
}

// Rare channel counts too wide for a block of one sample: value by value.
void convertValueByValue(DataChunk& chunk, const void* const* channelData, const std::uint8_t* types) {
    const auto channels = static_cast<std::size_t>(chunk.channelCount);
    for (std::uint64_t k = 0; k < chunk.sampleCount; ++k) {
        for (std::size_t c = 0; c < channels; ++c) {
            double value = 0.0;
            if (const ChannelType* type = typeOf(channelData, types, c)) {
                type->run(channelData[c], k, 1, &value);
            }
            chunk.samples.push_back(value);
        }
    }
}

}  // namespace

void convertChannels(DataChunk& chunk, const void* const* channelData, const std::uint8_t* types) {
    const auto channels = static_cast<std::size_t>(chunk.channelCount);
    const auto samples = static_cast<std::size_t>(chunk.sampleCount);
    chunk.samples.clear();
    chunk.samples.reserve(channels * samples);
    if (channels == 0 || samples == 0) {
        return;
    }
    if (channels * samples <= kScratchValues) {
        convertInCache(chunk, channelData, types);
        return;
    }
    if (channels > kScratchValues) {
        convertValueByValue(chunk, channelData, types);
        return;
    }
    // A block of samples at a time: each channel's run read in its own order
    // into one scratch area, turned sample-major into the other, and appended
    // in one copy, so the chunk's memory is written once, front to back.
    double byChannel[kScratchValues];
    double bySample[kScratchValues];
    const std::size_t block = kScratchValues / channels;
    for (std::size_t first = 0; first < samples; first += block) {
        const std::size_t count = std::min(block, samples - first);
        for (std::size_t c = 0; c < channels; ++c) {
            double* run = byChannel + c * count;
            if (const ChannelType* type = typeOf(channelData, types, c)) {
                type->run(channelData[c], first, count, run);
            } else {
                std::fill(run, run + count, 0.0);
            }
        }
        double* out = bySample;
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t c = 0; c < channels; ++c) {
                *out++ = byChannel[c * count + k];
            }
        }
        // Within the reserve: one block copy, no allocation.
        chunk.samples.insert(chunk.samples.end(), bySample, out);
    }
}
