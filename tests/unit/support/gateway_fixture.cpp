#include "support/gateway_fixture.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <variant>

#include "core/gateway_state.h"
#include "device/device_link.h"
#include "device/manager_teardown.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"

void resetGatewayState() {
    GatewayState& state = gatewayState();
    state.manager = nullptr;  // the simulated SDK forgets its managers on reset
    state.coreInitialized = false;
    state.mexLocked = false;
    state.streamIncompatible = false;
    streamState().sampleRateHz.store(0);
    streamState().chunkQueue.closeIntake();
    deviceLink().end();
    streamState().chunkQueue.drainChunks(true);
    streamState().chunkQueue.setMaxBufferChunks(kDefaultMaxBufferChunks);
    streamState().streamClock.forget();
}

ChunkQueue& chunkQueue() { return streamState().chunkQueue; }

ChunkQueueView queueView() { return streamState().chunkQueue.view(); }

void makeDrops(std::uint64_t count) {
    ChunkQueue& queue = chunkQueue();
    const std::uint64_t bound = queue.view().maxBufferChunks;
    const std::vector<DataChunk> kept = queue.view().chunks;
    queue.drainChunks(false);
    queue.setMaxBufferChunks(1);
    for (std::uint64_t i = 0; i <= count; ++i) {
        queue.pushChunk(DataChunk{});
    }
    queue.drainChunks(false);
    queue.setMaxBufferChunks(bound);
    for (const DataChunk& chunk : kept) {
        queue.pushChunk(chunk);
    }
}

DataChunk chunkOf(std::uint64_t channels, std::uint64_t samples, int tag, std::int32_t rate, double receivedAt) {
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

DataChunk taggedChunk(double tag) {
    DataChunk chunk;
    chunk.samples = {tag};
    chunk.channelCount = 1;
    chunk.sampleCount = 1;
    return chunk;
}

void queueChunks(int count) {
    for (int tag = 1; tag <= count; ++tag) {
        chunkQueue().pushChunk(taggedChunk(tag));
    }
}

std::size_t queued() { return queueView().chunks.size(); }

std::vector<double> queuedTags() {
    std::vector<double> tags;
    for (const DataChunk& chunk : queueView().chunks) {
        tags.push_back(chunk.samples.at(0));
    }
    return tags;
}

void setSim(const std::string& name, const vxsim::Value& value) {
    ASSERT_TRUE(vxsim::set(name, value)) << "simulated SDK property " << name;
}

double simNumber(const char* name) {
    vxsim::Value value;
    EXPECT_TRUE(vxsim::get(name, value)) << name;
    return std::holds_alternative<double>(value) ? std::get<double>(value) : -1;
}

std::size_t countOf(const std::vector<std::string>& calls, const std::string& function) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), function));
}

bool flag(const standin::Array& result, const char* name) {
    return standin::logicalValue(standin::field(result.get(), name));
}

double number(const standin::Array& result, const char* name) {
    return standin::scalar(standin::field(result.get(), name));
}

const mxArray* dataOf(const standin::Array& read) { return standin::field(read.get(), "data"); }

const mxArray* metaOf(const standin::Array& read) { return standin::field(read.get(), "meta"); }

double metaNumber(const standin::Array& read, const char* name) {
    return standin::scalar(standin::field(metaOf(read), name));
}

bool metaFlag(const standin::Array& read, const char* name) {
    return standin::logicalValue(standin::field(metaOf(read), name));
}

void GatewayTest::SetUp() {
    vxsim::reset();
    standin::resetHost();
    resetGatewayState();
}

void GatewayTest::TearDown() {
    // Stop whatever a test left running before the simulated SDK is reset.
    teardownManager();
    vxsim::reset();
    resetGatewayState();
    standin::resetHost();
}

standin::CallResult GatewayTest::call(int nlhs, const std::vector<const mxArray*>& inputs) {
    return standin::call(&mexFunction, nlhs, inputs);
}

standin::CallResult GatewayTest::command(const std::string& name, const mxArray* payload) {
    standin::Array commandName = standin::makeChar(name);
    std::vector<const mxArray*> inputs{commandName.get()};
    if (payload != nullptr) {
        inputs.push_back(payload);
    }
    return call(1, inputs);
}

standin::Array GatewayTest::run(const std::string& name, const mxArray* payload) {
    standin::CallResult result = command(name, payload);
    EXPECT_FALSE(result.failed) << name << " failed: " << result.identifier << ": " << result.message;
    if (result.failed || result.outputs.empty()) {
        return standin::Array();
    }
    return std::move(result.outputs[0]);
}

VxEegManager* GatewayTest::installManager(bool connected, bool streaming) {
    vx_core_init();
    VxEegManager* manager = vx_eeg_manager_new();
    EXPECT_NE(manager, nullptr);
    vxsim::forceConnected(manager, connected);
    vxsim::forceStreaming(manager, streaming);
    gatewayState().manager = manager;
    vxsim::takeCalls();
    return manager;
}

void GatewayTest::installDevice(DeviceState state) {
    if (state != DeviceState::None) {
        installManager(state != DeviceState::Disconnected, state == DeviceState::Streaming);
    }
}

std::string GatewayTest::connectFirstDevice() {
    standin::Array found = run("scan");
    const mxArray* devices = found ? standin::field(found.get(), "devices") : nullptr;
    if (devices == nullptr || standin::numel(devices) == 0) {
        ADD_FAILURE() << "the simulated SDK lists no device";
        return {};
    }
    const std::string name = standin::text(standin::field(devices, "name", 0));
    standin::Array payload = connectPayload(name);
    standin::Array link = run("connect", payload.get());
    EXPECT_TRUE(link && flag(link, "connected")) << name;
    vxsim::takeCalls();
    return name;
}

::testing::AssertionResult failedWith(const standin::CallResult& result, const std::string& identifier,
                                      const std::string& message) {
    if (!result.failed) {
        return ::testing::AssertionFailure() << "the call succeeded; expected " << identifier << ": " << message;
    }
    if (result.identifier != identifier || result.message != message) {
        return ::testing::AssertionFailure() << "failed with " << result.identifier << ": \"" << result.message
                                             << "\"; expected " << identifier << ": \"" << message << "\"";
    }
    return ::testing::AssertionSuccess();
}

standin::Array payloadOf(std::initializer_list<PayloadField> fields) {
    std::vector<std::pair<std::string, standin::Array>> taken;
    for (const PayloadField& field : fields) {
        taken.emplace_back(field.name, std::move(field.value));
    }
    return standin::makeStruct(std::move(taken));
}

standin::Array payloadOf(std::vector<std::pair<std::string, standin::Array>> fields) {
    return standin::makeStruct(std::move(fields));
}

standin::Array connectPayload(const std::string& deviceName) {
    return payloadOf({{"device_name", standin::makeChar(deviceName)}});
}

std::string caseNameOf(const char* what) {
    std::string name;
    for (const char* p = what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}
