// read_chunk: waiting, draining or peeking, and how chunks become one
// channels-by-samples matrix with their metadata.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/gateway_state.h"
#include "device/device_link.h"
#include "gateway/chunk_result.h"
#include "mex_api/mex_failure.h"
#include "stream/chunk_queue.h"
#include "stream/chunk_reader.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;

class ChunkReaderTest : public GatewayTest {};

TEST_F(ChunkReaderTest, EmptyQueueAnswersAtOnceWithNothing) {
    Array result = run("read_chunk");
    EXPECT_EQ(standin::fieldNames(result.get()), (std::vector<std::string>{"data", "meta"}));
    EXPECT_EQ(standin::fieldNames(metaOf(result)),
              (std::vector<std::string>{"available", "channel_count", "chunk_count", "chunk_sizes", "dropped_chunks",
                                        "received_at", "sample_count", "sample_frequency_hz"}));
    EXPECT_EQ(standin::numel(dataOf(result)), 0u);
    EXPECT_EQ(standin::rows(dataOf(result)), 0u);
    EXPECT_FALSE(metaFlag(result, "available"));
    for (const char* zero : {"channel_count", "chunk_count", "sample_count", "dropped_chunks"}) {
        EXPECT_EQ(metaNumber(result, zero), 0.0) << zero;
    }
    for (const char* empty : {"chunk_sizes", "received_at", "sample_frequency_hz"}) {
        const mxArray* value = standin::field(metaOf(result), empty);
        EXPECT_EQ(standin::className(value), "double") << empty;
        EXPECT_EQ(standin::rows(value) + standin::cols(value), 0u) << empty << " must be 0-by-0";
    }
}

TEST_F(ChunkReaderTest, DrainedChunksSitSideBySideInArrivalOrder) {
    for (int tag = 1; tag <= 3; ++tag) {
        chunkQueue().pushChunk(chunkOf(8, 25, tag, 500, 1000.0 + tag));
    }
    Array result = run("read_chunk");
    ASSERT_EQ(standin::rows(dataOf(result)), 8u);
    ASSERT_EQ(standin::cols(dataOf(result)), 75u);
    const std::vector<double> values = standin::doubles(dataOf(result));
    // Column 25 (0-based) is sample 0 of chunk 2; row 3 is channel 3.
    EXPECT_EQ(values[25 * 8 + 3], 200.0 + 30.0);
    EXPECT_EQ(values[74 * 8 + 7], 300.0 + 70.0 + 24.0);
    EXPECT_EQ(metaNumber(result, "chunk_count"), 3.0);
    EXPECT_EQ(metaNumber(result, "channel_count"), 8.0);
    EXPECT_EQ(metaNumber(result, "sample_count"), 75.0);
    EXPECT_EQ(standin::doubles(standin::field(metaOf(result), "chunk_sizes")), (std::vector<double>{25, 25, 25}));
    EXPECT_EQ(standin::doubles(standin::field(metaOf(result), "received_at")), (std::vector<double>{1001, 1002, 1003}));
    EXPECT_EQ(metaNumber(result, "sample_frequency_hz"), 500.0);
    EXPECT_EQ(queued(), 0u);
}

// Twice in a row: the first peek must have left the queue for the second.
TEST_F(ChunkReaderTest, PeekingReturnsTheNewestChunkAndLeavesTheQueue) {
    for (int tag = 1; tag <= 3; ++tag) {
        chunkQueue().pushChunk(chunkOf(8, 25, tag));
    }
    for (bool logical : {false, true}) {
        SCOPED_TRACE(logical ? "drain false" : "drain 0");
        Array payload = payloadOf({{"drain", logical ? standin::makeLogical(false) : standin::makeDouble(0)}});
        Array result = run("read_chunk", payload.get());
        EXPECT_EQ(standin::cols(dataOf(result)), 25u);
        EXPECT_EQ(metaNumber(result, "chunk_count"), 1.0);
        EXPECT_EQ(standin::doubles(dataOf(result)).front(), 300.0) << "the newest chunk";
        EXPECT_EQ(queued(), 3u);
    }
}

TEST_F(ChunkReaderTest, DropsAreReportedOnceSinceThePreviousRead) {
    chunkQueue().setMaxBufferChunks(4);
    for (int tag = 1; tag <= 6; ++tag) {
        chunkQueue().pushChunk(chunkOf(2, 1, tag));
    }
    Array first = run("read_chunk");
    EXPECT_EQ(metaNumber(first, "dropped_chunks"), 2.0);
    EXPECT_EQ(metaNumber(first, "chunk_count"), 4.0);
    EXPECT_EQ(metaNumber(run("read_chunk"), "dropped_chunks"), 0.0);
}

struct RateCase {
    const char* what;
    std::int32_t first, last;
    bool reported;
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.what; }

class ChunkReaderRateTest : public ChunkReaderTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ChunkReaderRateTest, RateOfTheLastChunkIsReportedWhenKnown) {
    const RateCase& c = GetParam();
    chunkQueue().pushChunk(chunkOf(1, 1, 1, c.first));
    chunkQueue().pushChunk(chunkOf(1, 1, 2, c.last));
    Array result = run("read_chunk");
    const mxArray* rate = standin::field(metaOf(result), "sample_frequency_hz");
    if (c.reported) {
        EXPECT_EQ(standin::scalar(rate), c.last);
    } else {
        EXPECT_EQ(standin::numel(rate), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ChunkReaderRateTest,
                         ::testing::Values(RateCase{"changed rate", 250, 500, true},
                                           RateCase{"unknown code", 500, -1, false},
                                           RateCase{"none set", 500, 0, false}),
                         NameFromWhat());

// A change of channel set mid-stream must not cost the chunks around it: a
// read stops at the first chunk of another channel count.
TEST_F(ChunkReaderTest, ReadStopsAtAChangeOfChannelCountAndLosesNothing) {
    makeDrops(2);
    chunkQueue().pushChunk(chunkOf(8, 2, 1));
    chunkQueue().pushChunk(chunkOf(8, 2, 2));
    chunkQueue().pushChunk(chunkOf(4, 2, 3));
    Array first = run("read_chunk");
    EXPECT_EQ(standin::rows(dataOf(first)), 8u);
    EXPECT_EQ(standin::cols(dataOf(first)), 4u);
    EXPECT_EQ(standin::doubles(standin::field(metaOf(first), "chunk_sizes")), (std::vector<double>{2, 2}));
    EXPECT_EQ(metaNumber(first, "dropped_chunks"), 2.0);
    EXPECT_EQ(queued(), 1u);

    Array second = run("read_chunk");
    EXPECT_EQ(standin::rows(dataOf(second)), 4u);
    EXPECT_EQ(standin::doubles(dataOf(second)).front(), 300.0) << "the 4-channel chunk, whole";
    EXPECT_EQ(metaNumber(second, "chunk_count"), 1.0);
    EXPECT_EQ(metaNumber(second, "dropped_chunks"), 0.0) << "drops are reported once";
    EXPECT_EQ(queued(), 0u);
}

TEST_F(ChunkReaderTest, PackingRefusesACollectionOfMixedChannelCounts) {
    ChunkCollection mixed;
    mixed.available = true;
    mixed.chunks.push_back(chunkOf(8, 2, 1));
    mixed.chunks.push_back(chunkOf(4, 2, 2));
    try {
        mxDestroyArray(packChunkResult(mixed));
        ADD_FAILURE() << "packed a matrix of two heights";
    } catch (const MexFailure& failure) {
        EXPECT_EQ(failure.identifier, "vexora:mex:runtimeError");
    }
}

// The host leaves the result's matrices unset (the stand-in poisons them):
// every element must be written from a chunk or the metadata.
struct FullyWrittenCase {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;  // channels x samples each
};

void PrintTo(const FullyWrittenCase& c, std::ostream* out) { *out << c.what; }

class ChunkReaderFullyWrittenTest : public GatewayTest, public ::testing::WithParamInterface<FullyWrittenCase> {};

std::size_t poisonedElements(const mxArray* matrix) {
    std::size_t poisoned = 0;
    const double* values = mxGetDoubles(matrix);
    for (std::size_t i = 0; i < standin::numel(matrix); ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        poisoned += bits == standin::uninitialisedPoisonBits() ? 1 : 0;
    }
    return poisoned;
}

TEST_P(ChunkReaderFullyWrittenTest, NoElementOfTheResultIsLeftUnset) {
    std::uint64_t totalSamples = 0;
    int tag = 1;
    for (const auto& [channels, samples] : GetParam().chunks) {
        chunkQueue().pushChunk(chunkOf(channels, samples, tag, 500, 1000.0 + tag));
        ++tag;
        totalSamples += samples;
    }
    Array result = run("read_chunk");
    const mxArray* data = dataOf(result);
    ASSERT_EQ(standin::rows(data), GetParam().chunks.front().first);
    ASSERT_EQ(standin::cols(data), totalSamples);
    EXPECT_EQ(poisonedElements(data), 0u);
    for (const char* row : {"chunk_sizes", "received_at"}) {
        const mxArray* value = standin::field(metaOf(result), row);
        EXPECT_EQ(standin::numel(value), GetParam().chunks.size()) << row;
        EXPECT_EQ(poisonedElements(value), 0u) << row;
    }
    // Every value where its chunk put it: the last element of each chunk.
    const std::vector<double> values = standin::doubles(data);
    std::uint64_t column = 0;
    tag = 1;
    for (const auto& [channels, samples] : GetParam().chunks) {
        column += samples;
        if (channels > 0 && samples > 0) {
            EXPECT_EQ(values[column * channels - 1],
                      100.0 * tag + 10.0 * static_cast<double>(channels - 1) + static_cast<double>(samples - 1));
        }
        ++tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Collections, ChunkReaderFullyWrittenTest,
                         ::testing::Values(FullyWrittenCase{"one_chunk", {{8, 25}}},
                                           FullyWrittenCase{"typical_packets", {{39, 50}, {39, 50}, {39, 50}}},
                                           FullyWrittenCase{"one_channel_one_sample", {{1, 1}}},
                                           FullyWrittenCase{"uneven_chunk_sizes", {{34, 25}, {34, 1}, {34, 300}}},
                                           FullyWrittenCase{"empty_chunk_between", {{8, 25}, {8, 0}, {8, 3}}}),
                         [](const ::testing::TestParamInfo<FullyWrittenCase>& param) {
                             return std::string(param.param.what);
                         });

TEST_F(ChunkReaderTest, ZeroChannelChunksGiveZeroRowsAndTheirSamples) {
    chunkQueue().pushChunk(chunkOf(0, 5, 1));
    Array result = run("read_chunk");
    EXPECT_EQ(standin::rows(dataOf(result)), 0u);
    EXPECT_EQ(standin::cols(dataOf(result)), 5u);
    EXPECT_EQ(metaNumber(result, "sample_count"), 5.0);
}

struct PayloadCase {
    const char* what;
    std::vector<std::pair<std::string, std::function<Array()>>> fields;
    const char* message;  // "" for success
};

void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.what; }

class ChunkReaderPayloadTest : public ChunkReaderTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(ChunkReaderPayloadTest, IsCheckedBeforeTheQueueIsTouched) {
    const PayloadCase& c = GetParam();
    chunkQueue().pushChunk(chunkOf(1, 1, 1));
    std::vector<std::pair<std::string, Array>> fields;
    for (const auto& f : c.fields) {
        fields.emplace_back(f.first, f.second());
    }
    Array payload = payloadOf(std::move(fields));
    standin::CallResult result = command("read_chunk", payload.get());
    if (std::string(c.message).empty()) {
        ASSERT_FALSE(result.failed) << result.message;
        EXPECT_EQ(queued(), 0u) << "drained";
    } else {
        EXPECT_FAILS_WITH(result, "vexora:mex:invalidArgument", c.message);
        EXPECT_EQ(queued(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, ChunkReaderPayloadTest,
    ::testing::Values(PayloadCase{"timeout logical",
                                  {{"timeout_ms", [] { return standin::makeLogical(true); }}},
                                  "\"timeout_ms\" must be numeric."},
                      PayloadCase{"timeout NaN",
                                  {{"timeout_ms", [] { return standin::makeDouble(std::nan("")); }}},
                                  "\"timeout_ms\" must be finite."},
                      PayloadCase{"drain 1-by-2",
                                  {{"drain",
                                    [] {
                                        return standin::makeDoubleMatrix(1, 2, {1, 1});
                                    }}},
                                  "\"drain\" must be a scalar value."},
                      PayloadCase{"timeout read before drain",
                                  {{"drain", [] { return standin::makeChar("x"); }},
                                   {"timeout_ms", [] { return standin::makeChar("y"); }}},
                                  "\"timeout_ms\" must be numeric."},
                      PayloadCase{"empty fields mean the defaults",
                                  {{"timeout_ms", [] { return standin::makeDoubleMatrix(0, 0); }},
                                   {"drain", [] { return standin::makeDoubleMatrix(0, 0); }}},
                                  ""},
                      PayloadCase{"drain 2 is true", {{"drain", [] { return standin::makeDouble(2); }}}, ""}),
    NameFromWhat());

// A stream whose callback is registered, so that a chunk can come.
void openStream() {
    static int device = 0;
    chunkQueue().openIntake(reinterpret_cast<VxEegManager*>(&device));
}

TEST_F(ChunkReaderTest, WaitEndsAsSoonAsAChunkArrives) {
    openStream();
    std::thread producer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        chunkQueue().pushChunk(chunkOf(1, 1, 1));
    });
    const ChunkCollection collection = collectChunks(10000, true);
    producer.join();
    EXPECT_TRUE(collection.available);
    EXPECT_EQ(collection.chunks.size(), 1u);
}

TEST_F(ChunkReaderTest, TimeoutWithoutDataComesBackEmpty) {
    openStream();
    const auto start = std::chrono::steady_clock::now();
    const ChunkCollection collection = collectChunks(150, true);
    EXPECT_FALSE(collection.available);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(ChunkReaderTest, NonPositiveOrOutOfRangeTimeoutsDoNotWait) {
    openStream();
    for (double timeout : {-1.0, 0.4, 3e9}) {
        Array payload = payloadOf({{"timeout_ms", standin::makeDouble(timeout)}});
        const auto start = std::chrono::steady_clock::now();
        run("read_chunk", payload.get());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << timeout;
    }
}

// MATLAB cannot interrupt a MEX call: a read must not wait for a chunk that
// cannot come.
TEST_F(ChunkReaderTest, ReadDoesNotWaitWhenNoChunkCanCome) {
    Array payload = payloadOf({{"timeout_ms", standin::makeDouble(2e9)}});
    const auto unbounded = std::chrono::seconds(5);  // against weeks
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(metaFlag(run("read_chunk", payload.get()), "available"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, unbounded) << "no stream";

    openStream();
    void* const link = deviceLink().begin();
    deviceLink().reportLost(link);
    start = std::chrono::steady_clock::now();
    run("read_chunk", payload.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, unbounded) << "the link was lost";

    deviceLink().end();
    deviceLink().begin();
    std::thread sdkThread([link = deviceLink().currentToken()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        deviceLink().reportLost(link);
    });
    start = std::chrono::steady_clock::now();
    run("read_chunk", payload.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, unbounded) << "the link went while the read waited";
    sdkThread.join();
}

TEST_F(ChunkReaderTest, ReadChunkNeedsNoDevice) {
    standin::CallResult result = command("read_chunk");
    EXPECT_FALSE(result.failed);
    EXPECT_TRUE(sdkCalls().empty());
}

}  // namespace
