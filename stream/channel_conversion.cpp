#include "stream/channel_conversion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "vxcore.h"

namespace {

template <typename Element>
double valueAt(const unsigned char* bytes, std::size_t k) {
    Element value;
    std::memcpy(&value, bytes + k * sizeof(Element), sizeof(Element));  // the SDK promises no alignment
    return static_cast<double>(value);
}

// Every byte's value as a double: a load from this first-level-cache
// resident table costs less than an integer conversion.
constexpr std::array<double, 256> kByteValues = [] {
    std::array<double, 256> values{};
    for (std::size_t b = 0; b < values.size(); ++b) {
        values[b] = static_cast<double>(b);
    }
    return values;
}();

template <>
double valueAt<std::uint8_t>(const unsigned char* bytes, std::size_t k) {
    return kByteValues[bytes[k]];
}

// `count` samples from sample `first` on of sizeof...(J) neighbouring
// channels of one element type: sample k of the group is that many adjacent
// doubles at target + k * stride. Stores to neighbouring addresses of one
// cache line go out together; one channel at a time would store to a new
// line every value. Written out per element type and group width, so each
// value is a plain load, convert and store.
template <typename Element, std::size_t... J>
void convertGroup(const void* const* sources, std::size_t first, std::size_t count, std::size_t stride, double* target,
                  std::index_sequence<J...>) {
    const unsigned char* const bytes[] = {static_cast<const unsigned char*>(sources[J]) + first * sizeof(Element)...};
    for (std::size_t k = 0; k < count; ++k) {
        double* const at = target + k * stride;
        ((at[J] = valueAt<Element>(bytes[J], k)), ...);
    }
}

using GroupConverter = void (*)(const void* const*, std::size_t, std::size_t, std::size_t, double*);

// Group widths, widest first; the last is a single channel.
constexpr std::size_t kGroupWidths[] = {8, 4, 2, 1};
constexpr std::size_t kWidestGroup = kGroupWidths[0];
using GroupConverters = std::array<GroupConverter, std::size(kGroupWidths)>;

template <typename Element, std::size_t... W>
constexpr GroupConverters groupConvertersOf(std::index_sequence<W...>) {
    return {[](const void* const* sources, std::size_t first, std::size_t count, std::size_t stride, double* target) {
        convertGroup<Element>(sources, first, count, stride, target, std::make_index_sequence<kGroupWidths[W]>{});
    }...};
}

template <typename Element>
constexpr GroupConverters groupConverters() {
    return groupConvertersOf<Element>(std::make_index_sequence<std::size(kGroupWidths)>{});
}

struct ChannelType {
    std::uint8_t code;
    std::size_t elementSize;
    GroupConverters convert;  // by position in kGroupWidths
};

// Channel element types by the SDK's type code; any other code is not read.
constexpr ChannelType kChannelTypes[] = {
    {VX_CHANNEL_FLOAT32, sizeof(float), groupConverters<float>()},
    {VX_CHANNEL_UINT8, sizeof(std::uint8_t), groupConverters<std::uint8_t>()},
    {VX_CHANNEL_UINT64, sizeof(std::uint64_t), groupConverters<std::uint64_t>()},
    {VX_CHANNEL_FLOAT64, sizeof(double), groupConverters<double>()},
};

const ChannelType* typeOfCode(std::uint8_t code) {
    for (const ChannelType& type : kChannelTypes) {
        if (type.code == code) {
            return &type;
        }
    }
    return nullptr;
}

// The type of channel c, or null when it is not read.
const ChannelType* typeOf(const void* const* channelData, const std::uint8_t* types, std::size_t c) {
    if (channelData == nullptr || channelData[c] == nullptr || types == nullptr) {
        return nullptr;
    }
    return typeOfCode(types[c]);
}

// A tile of the chunk, a run of samples of a block of channels, is written
// whole before the next: this many values (32 KiB, the first-level cache's
// size) make runs long enough that the calls per channel cost little, while
// most of the tile's lines are still in the first-level cache when the last
// channels complete them. Half and twice this measured slower.
constexpr std::size_t kTileValues = 4096;
// Shortest run per channel and tile, so that very wide chunks still convert
// a few values per call rather than one.
constexpr std::size_t kShortestRun = 8;

// Converts channels [c0, c1) for `count` samples into rows (sample 0 of
// channel c at rows[c]), in groups of neighbouring channels of one type.
void convertTile(const void* const* channelData, const std::uint8_t* types, std::size_t c0, std::size_t c1,
                 std::size_t first, std::size_t count, std::size_t stride, double* rows) {
    std::size_t c = c0;
    while (c < c1) {
        const ChannelType* type = typeOf(channelData, types, c);
        if (type == nullptr) {
            for (std::size_t k = 0; k < count; ++k) {
                rows[k * stride + c] = 0.0;  // not read: stays 0.0
            }
            ++c;
            continue;
        }
        std::size_t alike = 1;
        while (alike < kWidestGroup && c + alike < c1 && typeOf(channelData, types, c + alike) == type) {
            ++alike;
        }
        std::size_t w = 0;
        while (kGroupWidths[w] > alike) {
            ++w;
        }
        type->convert[w](channelData + c, first, count, stride, rows + c);
        c += kGroupWidths[w];
    }
}

}  // namespace

std::size_t channelElementSize(std::uint8_t code) {
    const ChannelType* type = typeOfCode(code);
    return type != nullptr ? type->elementSize : 0;
}

void convertChannels(DataChunk& chunk, const void* const* channelData, const std::uint8_t* types) {
    const auto channels = static_cast<std::size_t>(chunk.channelCount);
    const auto samples = static_cast<std::size_t>(chunk.sampleCount);
    chunk.samples = ChunkSamples(channels * samples);  // one allocation, not zero-filled: written below
    if (channels == 0 || samples == 0) {
        return;
    }
    const std::size_t run = std::min(samples, std::max(kShortestRun, kTileValues / channels));
    const std::size_t block = std::min(channels, std::max<std::size_t>(1, kTileValues / run));
    double* const target = chunk.samples.data();
    for (std::size_t first = 0; first < samples; first += run) {
        const std::size_t count = std::min(run, samples - first);
        double* const rows = target + first * channels;
        for (std::size_t c0 = 0; c0 < channels; c0 += block) {
            convertTile(channelData, types, c0, std::min(channels, c0 + block), first, count, channels, rows);
        }
    }
}
