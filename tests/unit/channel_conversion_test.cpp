// The conversion of the SDK's per-channel arrays into a chunk's samples, for
// chunks small enough to stay in the cache, channel sets that span several of
// its blocks, and ones too wide for one.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream/channel_conversion.h"
#include "vxcore.h"

namespace {

// Compares convertChannels with expected values that the tests work out on their own. Each
// parameterised test fills raw byte arrays, one per channel, collects their type codes and
// pointers, and builds the wanted result beside them. The chunk's channel and sample counts are
// set before the call, since its other two arguments carry no lengths. Samples are stored channel
// fastest, so channel ch at sample k belongs at k * channels + ch. The first suite changes type at
// each channel, the second in runs of equal channels, and a last test passes no types at all.
struct ConversionCase {
    const char* what;
    std::uint64_t channels;
    std::uint64_t samples;
};

class ChannelConversionTest : public ::testing::TestWithParam<ConversionCase> {};

// Channel c holds, at sample k, the value 1000 * c + k in the type its
// position gives: float32, uint8 (k only), uint64, float64, a null pointer,
// and an unknown code, in turn.
TEST_P(ChannelConversionTest, EveryValueLandsAtItsSampleAndChannel) {
    const ConversionCase& c = GetParam();
    const std::uint8_t kinds[] = {VX_CHANNEL_FLOAT32, VX_CHANNEL_UINT8,   VX_CHANNEL_UINT64,
                                  VX_CHANNEL_FLOAT64, VX_CHANNEL_FLOAT64, 9};
    std::vector<std::uint8_t> types(c.channels);
    std::vector<std::vector<unsigned char>> arrays(c.channels);
    std::vector<const void*> pointers(c.channels);
    std::vector<double> expected(c.channels * c.samples, 0.0);
    for (std::uint64_t ch = 0; ch < c.channels; ++ch) {
        // The kind changes from one channel to the next and repeats after six, so channels 0, 6
        // and 12 are float32. Kinds 3 and 4 share the float64 code and differ in the null pointer
        // set at the end of the loop.
        const std::size_t kind = ch % 6;
        types[ch] = kinds[kind];
        arrays[ch].resize(c.samples * 8 + 1);  // +1: never empty, and not 8-aligned below
        // One byte past the start of the allocation, so 4- and 8-byte values sit at odd addresses.
        // The values are therefore stored with memcpy, as a write through a typed pointer would be
        // undefined here.
        unsigned char* at = arrays[ch].data() + 1;
        for (std::uint64_t k = 0; k < c.samples; ++k) {
            const double value = 1000.0 * static_cast<double>(ch) + static_cast<double>(k);
            if (kind == 0) {
                const auto v = static_cast<float>(value);
                std::memcpy(at + k * 4, &v, 4);
            } else if (kind == 1) {
                // Wraps at 256, which the case of 300 samples reaches: sample 299 is stored as 43,
                // matching k % 256 in the expected value.
                const auto v = static_cast<std::uint8_t>(k);
                std::memcpy(at + k, &v, 1);
            } else if (kind == 2) {
                const auto v = static_cast<std::uint64_t>(value);
                std::memcpy(at + k * 8, &v, 8);
            } else {
                // Kinds 3, 4 and 5 all store real doubles. For kind 5 the zeros expected below can
                // therefore only come from the unknown code, as its pointer is valid and its data
                // mostly nonzero.
                std::memcpy(at + k * 8, &value, 8);
            }
            const double kept[] = {
                static_cast<double>(static_cast<float>(value)), static_cast<double>(k % 256), value, value, 0.0, 0.0};
            // With 39 channels, sample 2 of channel 3 lands at 2 * 39 + 3 = 81 and holds 3002.
            expected[k * c.channels + ch] = kept[kind];
        }
        pointers[ch] = kind == 4 ? nullptr : at;
    }
    DataChunk chunk;
    chunk.channelCount = c.channels;
    chunk.sampleCount = c.samples;
    convertChannels(chunk, pointers.data(), types.data());
    ASSERT_EQ(chunk.samples.size(), expected.size());
    EXPECT_EQ(chunk.samples, expected);
    // A vector grown step by step would usually end with spare capacity, so equality shows that
    // the size was known before filling.
    EXPECT_EQ(chunk.samples.capacity(), expected.size()) << "one allocation of the exact size";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ChannelConversionTest,
                         ::testing::Values(ConversionCase{"one sample", 7, 1},
                                           ConversionCase{"a typical packet", 39, 50},
                                           ConversionCase{"several blocks and a partial one", 39, 300},
                                           ConversionCase{"blocks of two samples", 1024, 3},
                                           ConversionCase{"a block of one sample", 2000, 2},
                                           ConversionCase{"too wide for a block", 2050, 2}),
                         [](const ::testing::TestParamInfo<ConversionCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameterised test's name, so "one sample" becomes "one_sample".
                             // The names must also be unique within the suite.
                             std::string name;
                             for (const char* p = param.param.what; *p != '\0'; ++p) {
                                 name += (*p == ' ') ? '_' : *p;
                             }
                             return name;
                         });

// Chunks converted a tile of samples by channels at a time, in groups of
// neighbouring channels of one type: runs of `alike` channels share a kind
// (float32, uint8, uint64, float64, null pointer, unknown code, in turn), so
// groups of every width form, and break at a change of type, a channel not
// read, or a tile's edge.
struct TiledCase {
    const char* what;
    std::uint64_t channels;
    std::uint64_t samples;
    // Length of each run of equal channels. It must be at least 1 because the test divides by it.
    std::uint64_t alike;
};

class TiledConversionTest : public ::testing::TestWithParam<TiledCase> {};

TEST_P(TiledConversionTest, EveryValueIsWrittenOnceAtItsSampleAndChannel) {
    const TiledCase& c = GetParam();
    const std::uint8_t kinds[] = {VX_CHANNEL_FLOAT32, VX_CHANNEL_UINT8,   VX_CHANNEL_UINT64,
                                  VX_CHANNEL_FLOAT64, VX_CHANNEL_FLOAT64, 9};
    std::vector<std::uint8_t> types(c.channels);
    std::vector<std::vector<unsigned char>> arrays(c.channels);
    std::vector<const void*> pointers(c.channels);
    std::vector<double> expected(c.channels * c.samples);
    for (std::uint64_t ch = 0; ch < c.channels; ++ch) {
        // With alike = 5, channels 0 to 4 are float32, 5 to 9 uint8, and channel 30 starts the
        // cycle again with float32.
        const std::size_t kind = (ch / c.alike) % 6;
        types[ch] = kinds[kind];
        arrays[ch].resize(c.samples * 8 + 3);  // +3: not aligned below
        unsigned char* at = arrays[ch].data() + 3;
        for (std::uint64_t k = 0; k < c.samples; ++k) {
            // The added 1 keeps this value above zero, so a float or double cell that was skipped
            // and left at zero does not match.
            const double value = 7.0 * static_cast<double>(ch) + static_cast<double>(k) + 1.0;
            // Stays zero for kinds 4 and 5, which have no branch below: a null pointer and an
            // unknown code must both give zero.
            double kept = 0.0;
            if (kind == 0) {
                const auto v = static_cast<float>(value);
                std::memcpy(at + k * 4, &v, 4);
                kept = static_cast<double>(v);
            } else if (kind == 1) {
                const auto v = static_cast<std::uint8_t>(ch + k);
                std::memcpy(at + k, &v, 1);
                kept = static_cast<double>(v);
            } else if (kind == 2) {
                // Doubles just below 2^64 are 2048 apart. The step of 4096 keeps neighbouring
                // channels distinct after rounding, while k is lost: channel 10 gives 2^64 - 40960
                // at each sample used here. A signed conversion would give small negative numbers
                // instead.
                const std::uint64_t v = ~std::uint64_t{0} - ch * 4096 - k;  // near 2^64: the unsigned conversion
                std::memcpy(at + k * 8, &v, 8);
                kept = static_cast<double>(v);
            } else if (kind == 3) {
                std::memcpy(at + k * 8, &value, 8);
                kept = value;
            }
            expected[k * c.channels + ch] = kept;
        }
        pointers[ch] = kind == 4 ? nullptr : at;
    }
    DataChunk chunk;
    chunk.channelCount = c.channels;
    chunk.sampleCount = c.samples;
    // Storage left from an earlier chunk must not show through.
    chunk.samples.assign(c.channels * c.samples + 5, -1.0);
    convertChannels(chunk, pointers.data(), types.data());
    ASSERT_EQ(chunk.samples.size(), expected.size());
    // The chunk came in with room for at least five more values, so an exact capacity means the
    // earlier storage was not simply reused.
    EXPECT_EQ(chunk.samples.capacity(), expected.size()) << "one allocation of the exact size";
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Compares bits, so -0.0 does not pass for 0.0. The counter advances only on a mismatch,
        // and while each one is counted, just the first five are printed, which keeps a broken
        // conversion of thousands of values readable.
        if (std::memcmp(&chunk.samples[i], &expected[i], sizeof(double)) != 0 && wrong++ < 5) {
            ADD_FAILURE() << "channel " << i % c.channels << ", sample " << i / c.channels << ": " << chunk.samples[i]
                          << " instead of " << expected[i];
        }
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(TileEdges, TiledConversionTest,
                         ::testing::Values(TiledCase{"one channel over two tiles", 1, 5000, 1},
                                           TiledCase{"one sample of many channels", 3000, 1, 8},
                                           TiledCase{"one channel one sample", 1, 1, 1},
                                           TiledCase{"samples not a multiple of the run", 64, 130, 8},
                                           TiledCase{"groups of eight four two and one", 15, 700, 15},
                                           TiledCase{"groups cut by the change of type", 39, 50, 5},
                                           TiledCase{"groups cut by the channel block", 2500, 3, 7},
                                           TiledCase{"channel blocks not a multiple", 5000, 9, 8},
                                           TiledCase{"wide and long", 70, 333, 9}),
                         [](const ::testing::TestParamInfo<TiledCase>& param) {
                             std::string name;
                             for (const char* p = param.param.what; *p != '\0'; ++p) {
                                 name += (*p == ' ') ? '_' : *p;
                             }
                             return name;
                         });

// The pointers are valid and lead to nonzero values, so the four zeros result from the null type
// array alone.
TEST(ChannelConversion, WithoutTypesEveryChannelIsZero) {
    const double values[] = {1.0, 2.0};
    const void* pointers[] = {values, values};
    DataChunk chunk;
    chunk.channelCount = 2;
    chunk.sampleCount = 2;
    convertChannels(chunk, pointers, nullptr);
    EXPECT_EQ(chunk.samples, (std::vector<double>{0, 0, 0, 0}));
}

}  // namespace
