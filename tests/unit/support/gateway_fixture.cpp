#include "support/gateway_fixture.h"

#include <cctype>
#include <utility>

#include "core/gateway_state.h"
#include "stream/chunk_queue.h"
#include "core/teardown.h"

void resetGatewayState() {
    GatewayState& state = gatewayState();
    state.manager = nullptr;  // the simulated SDK forgets its managers on reset
    state.coreInitialized = false;
    state.mexLocked = false;
    state.streamIncompatible = false;
    state.sampleRateHz.store(0);
    state.chunkQueue.closeIntake();
    state.chunkQueue.endLink();
    state.chunkQueue.drainChunks(true);
    state.chunkQueue.setMaxBufferChunks(kDefaultMaxBufferChunks);
}

ChunkQueue& chunkQueue() { return gatewayState().chunkQueue; }

ChunkQueueView queueView() { return gatewayState().chunkQueue.view(); }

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

std::string GatewayTest::connectFirstDevice() {
    standin::Array found = run("scan");
    const mxArray* devices = found ? standin::field(found.get(), "devices") : nullptr;
    if (devices == nullptr || standin::numel(devices) == 0) {
        ADD_FAILURE() << "the simulated SDK lists no device";
        return {};
    }
    const std::string name = standin::text(standin::field(devices, "name", 0));
    standin::Array payload = payloadOf({{"device_name", standin::makeChar(name)}});
    standin::Array link = run("connect", payload.get());
    EXPECT_TRUE(link && standin::logicalValue(standin::field(link.get(), "connected"))) << name;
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

std::string caseNameOf(const char* what) {
    std::string name;
    for (const char* p = what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}
