// read_chunk: waiting, draining or peeking, and how chunks become one
// channels-by-samples matrix with their metadata.
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/gateway_state.h"
#include "gateway/matlab/mex_failure.h"
#include "stream/chunk_queue.h"
#include "stream/chunk_reader.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;

// channels x samples, value = 100 * tag + 10 * channel + sample.
DataChunk chunkOf(std::uint64_t channels, std::uint64_t samples, int tag, std::int32_t rate = 500,
                  double receivedAt = 0) {
    DataChunk chunk;
    chunk.channelCount = channels;
    chunk.sampleCount = samples;
    chunk.sampleRateHz = rate;
    chunk.receivedAt = receivedAt;
    for (std::uint64_t k = 0; k < samples; ++k) {
        for (std::uint64_t c = 0; c < channels; ++c) {
            chunk.samples.push_back(100.0 * tag + 10.0 * static_cast<double>(c) + static_cast<double>(k));
        }
    }
    return chunk;
}

const mxArray* meta(const Array& result) { return standin::field(result.get(), "meta"); }
double metaNumber(const Array& result, const char* name) { return standin::scalar(standin::field(meta(result), name)); }
const mxArray* data(const Array& result) { return standin::field(result.get(), "data"); }

std::size_t queued() { return queueView().chunks.size(); }

TEST_F(GatewayTest, EmptyQueueAnswersAtOnceWithNothing) {
    Array result = run("read_chunk");
    EXPECT_EQ(standin::fieldNames(result.get()), (std::vector<std::string>{"data", "meta"}));
    EXPECT_EQ(standin::fieldNames(meta(result)),
              (std::vector<std::string>{"available", "channel_count", "chunk_count", "chunk_sizes", "dropped_chunks",
                                        "received_at", "sample_count", "sample_frequency_hz"}));
    EXPECT_EQ(standin::numel(data(result)), 0u);
    EXPECT_EQ(standin::rows(data(result)), 0u);
    EXPECT_FALSE(standin::logicalValue(standin::field(meta(result), "available")));
    for (const char* zero : {"channel_count", "chunk_count", "sample_count", "dropped_chunks"}) {
        EXPECT_EQ(metaNumber(result, zero), 0.0) << zero;
    }
    for (const char* empty : {"chunk_sizes", "received_at", "sample_frequency_hz"}) {
        const mxArray* value = standin::field(meta(result), empty);
        EXPECT_EQ(standin::className(value), "double") << empty;
        EXPECT_EQ(standin::rows(value) + standin::cols(value), 0u) << empty << " must be 0-by-0";
    }
}

TEST_F(GatewayTest, DrainedChunksSitSideBySideInArrivalOrder) {
    for (int tag = 1; tag <= 3; ++tag) {
        chunkQueue().pushChunk(chunkOf(8, 25, tag, 500, 1000.0 + tag));
    }
    Array result = run("read_chunk");
    ASSERT_EQ(standin::rows(data(result)), 8u);
    ASSERT_EQ(standin::cols(data(result)), 75u);
    const std::vector<double> values = standin::doubles(data(result));
    // Column 25 (0-based) is sample 0 of chunk 2; row 3 is channel 3.
    EXPECT_EQ(values[25 * 8 + 3], 200.0 + 30.0);
    EXPECT_EQ(values[74 * 8 + 7], 300.0 + 70.0 + 24.0);
    EXPECT_EQ(metaNumber(result, "chunk_count"), 3.0);
    EXPECT_EQ(metaNumber(result, "channel_count"), 8.0);
    EXPECT_EQ(metaNumber(result, "sample_count"), 75.0);
    EXPECT_EQ(standin::doubles(standin::field(meta(result), "chunk_sizes")), (std::vector<double>{25, 25, 25}));
    EXPECT_EQ(standin::doubles(standin::field(meta(result), "received_at")),
              (std::vector<double>{1001, 1002, 1003}));
    EXPECT_EQ(metaNumber(result, "sample_frequency_hz"), 500.0);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(GatewayTest, PeekingReturnsTheNewestChunkAndLeavesTheQueue) {
    for (int tag = 1; tag <= 3; ++tag) {
        chunkQueue().pushChunk(chunkOf(8, 25, tag));
    }
    for (bool logical : {false, true}) {
        Array payload = payloadOf({{"drain", logical ? standin::makeLogical(false) : standin::makeDouble(0)}});
        Array result = run("read_chunk", payload.get());
        EXPECT_EQ(standin::cols(data(result)), 25u);
        EXPECT_EQ(metaNumber(result, "chunk_count"), 1.0);
        EXPECT_EQ(standin::doubles(data(result)).front(), 300.0) << "the newest chunk";
        EXPECT_EQ(queued(), 3u);
    }
}

TEST_F(GatewayTest, DropsAreReportedOnceSinceThePreviousRead) {
    chunkQueue().setMaxBufferChunks(4);
    for (int tag = 1; tag <= 6; ++tag) {
        chunkQueue().pushChunk(chunkOf(2, 1, tag));
    }
    Array first = run("read_chunk");
    EXPECT_EQ(metaNumber(first, "dropped_chunks"), 2.0);
    EXPECT_EQ(metaNumber(first, "chunk_count"), 4.0);
    EXPECT_EQ(metaNumber(run("read_chunk"), "dropped_chunks"), 0.0);
}

TEST_F(GatewayTest, RateOfTheLastChunkIsReportedWhenKnown) {
    const struct {
        std::int32_t first, last;
        bool reported;
    } cases[] = {{250, 500, true}, {500, -1, false}, {500, 0, false}};
    for (const auto& c : cases) {
        chunkQueue().pushChunk(chunkOf(1, 1, 1, c.first));
        chunkQueue().pushChunk(chunkOf(1, 1, 2, c.last));
        Array result = run("read_chunk");
        const mxArray* rate = standin::field(meta(result), "sample_frequency_hz");
        if (c.reported) {
            EXPECT_EQ(standin::scalar(rate), c.last);
        } else {
            EXPECT_EQ(standin::numel(rate), 0u) << c.last;
        }
    }
}

// A change of channel set mid-stream must not cost the chunks around it: a
// read stops at the first chunk of another channel count.
TEST_F(GatewayTest, ReadStopsAtAChangeOfChannelCountAndLosesNothing) {
    makeDrops(2);
    chunkQueue().pushChunk(chunkOf(8, 2, 1));
    chunkQueue().pushChunk(chunkOf(8, 2, 2));
    chunkQueue().pushChunk(chunkOf(4, 2, 3));
    Array first = run("read_chunk");
    EXPECT_EQ(standin::rows(data(first)), 8u);
    EXPECT_EQ(standin::cols(data(first)), 4u);
    EXPECT_EQ(standin::doubles(standin::field(meta(first), "chunk_sizes")), (std::vector<double>{2, 2}));
    EXPECT_EQ(metaNumber(first, "dropped_chunks"), 2.0);
    EXPECT_EQ(queued(), 1u);

    Array second = run("read_chunk");
    EXPECT_EQ(standin::rows(data(second)), 4u);
    EXPECT_EQ(standin::doubles(data(second)).front(), 300.0) << "the 4-channel chunk, whole";
    EXPECT_EQ(metaNumber(second, "chunk_count"), 1.0);
    EXPECT_EQ(metaNumber(second, "dropped_chunks"), 0.0) << "drops are reported once";
    EXPECT_EQ(queued(), 0u);
}

TEST_F(GatewayTest, PackingRefusesACollectionOfMixedChannelCounts) {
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

TEST_F(GatewayTest, ZeroChannelChunksGiveZeroRowsAndTheirSamples) {
    chunkQueue().pushChunk(chunkOf(0, 5, 1));
    Array result = run("read_chunk");
    EXPECT_EQ(standin::rows(data(result)), 0u);
    EXPECT_EQ(standin::cols(data(result)), 5u);
    EXPECT_EQ(metaNumber(result, "sample_count"), 5.0);
}

struct PayloadCase {
    const char* what;
    std::vector<std::pair<std::string, std::function<Array()>>> fields;
    const char* message;  // "" for success
};

TEST_F(GatewayTest, ReadChunkPayloadIsCheckedBeforeTheQueueIsTouched) {
    const PayloadCase cases[] = {
        {"timeout logical", {{"timeout_ms", [] { return standin::makeLogical(true); }}}, "\"timeout_ms\" must be numeric."},
        {"timeout NaN", {{"timeout_ms", [] { return standin::makeDouble(std::nan("")); }}}, "\"timeout_ms\" must be finite."},
        {"drain 1-by-2", {{"drain", [] { return standin::makeDoubleMatrix(1, 2, {1, 1}); }}},
         "\"drain\" must be a scalar value."},
        {"timeout read before drain",
         {{"drain", [] { return standin::makeChar("x"); }}, {"timeout_ms", [] { return standin::makeChar("y"); }}},
         "\"timeout_ms\" must be numeric."},
        {"empty fields mean the defaults",
         {{"timeout_ms", [] { return standin::makeDoubleMatrix(0, 0); }}, {"drain", [] { return standin::makeDoubleMatrix(0, 0); }}},
         ""},
        {"drain 2 is true", {{"drain", [] { return standin::makeDouble(2); }}}, ""},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.what);
        chunkQueue().drainChunks(true);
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
}

// A stream whose callback is registered, so that a chunk can come.
void openStream() {
    static int device = 0;
    chunkQueue().openIntake(reinterpret_cast<VxEegManager*>(&device));
}

TEST_F(GatewayTest, WaitEndsAsSoonAsAChunkArrives) {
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

TEST_F(GatewayTest, TimeoutWithoutDataComesBackEmpty) {
    openStream();
    const auto start = std::chrono::steady_clock::now();
    const ChunkCollection collection = collectChunks(150, true);
    EXPECT_FALSE(collection.available);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(GatewayTest, NonPositiveOrOutOfRangeTimeoutsDoNotWait) {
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
TEST_F(GatewayTest, ReadDoesNotWaitWhenNoChunkCanCome) {
    Array payload = payloadOf({{"timeout_ms", standin::makeDouble(2e9)}});
    const auto unbounded = std::chrono::seconds(5);  // against weeks
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(standin::logicalValue(standin::field(meta(run("read_chunk", payload.get())), "available")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, unbounded) << "no stream";

    openStream();
    void* const link = chunkQueue().beginLink();
    chunkQueue().reportLinkLost(link);
    start = std::chrono::steady_clock::now();
    run("read_chunk", payload.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, unbounded) << "the link was lost";

    chunkQueue().beginLink();
    std::thread sdkThread([link = chunkQueue().currentLinkToken()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        chunkQueue().reportLinkLost(link);
    });
    start = std::chrono::steady_clock::now();
    run("read_chunk", payload.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, unbounded) << "the link went while the read waited";
    sdkThread.join();
}

TEST_F(GatewayTest, ReadChunkNeedsNoDevice) {
    standin::CallResult result = command("read_chunk");
    EXPECT_FALSE(result.failed);
    EXPECT_TRUE(sdkCalls().empty());
}

}  // namespace
