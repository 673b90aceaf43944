// Callbacks the SDK still holds when the MEX file is cleared. The SDK may
// call them late (a connect completion, a chunk delivery it decided before
// the removal), and nothing tells the gateway when the last call has come.
// Each such call must reach the callback relay, which counts and drops it,
// never the unloaded file: the process goes on, and the next load works.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "callback_relay/vx_callback_relay.h"
#include "support/gateway_fixture.h"

namespace {

namespace fs = std::filesystem;

// The relay's counts, read from the copy the gateway loaded.
VxRelayCounts relayCounts() {
    void* relay = dlopen(VX_CALLBACK_RELAY_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (relay == nullptr) {
        ADD_FAILURE() << "the gateway has not loaded the relay " << VX_CALLBACK_RELAY_MODULE;
        return {};
    }
    const auto counts = reinterpret_cast<vx_relay_counts_fn>(dlsym(relay, "vx_relay_counts"));
    VxRelayCounts answer{};
    if (counts == nullptr) {
        ADD_FAILURE() << "the relay exports no vx_relay_counts";
    } else {
        answer = counts();
    }
    dlclose(relay);
    return answer;
}

standin::Array connectPayload() {
    std::vector<std::pair<std::string, standin::Array>> fields;
    fields.emplace_back("device_name", standin::makeChar("TERN-3F1A"));
    return standin::makeStruct(std::move(fields));
}

class ModuleUnloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        vxsim::reset();
        standin::resetHost();
    }
    void TearDown() override {
        for (auto& module : modules) {
            module->exitHost();
        }
        modules.clear();
        vxsim::reset();
        standin::resetHost();
        for (const fs::path& copy : copies) {
            std::error_code ignored;
            fs::remove(copy, ignored);
        }
    }

    standin::Module& load(const std::string& path) {
        modules.push_back(std::make_unique<standin::Module>(path));
        return *modules.back();
    }

    // A rebuilt MEX file: a copy beside the original, under a name of its own.
    std::string rebuiltCopy() {
        const fs::path original(VX_CORE_MEX_MODULE);
        const fs::path copy = original.parent_path() /
                              ("vx_core_mex_rebuilt_" + std::to_string(::getpid()) + original.extension().string());
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
        copies.push_back(copy);
        return copy.string();
    }

    static standin::CallResult run(standin::Module& module, const std::string& command,
                                   const mxArray* payload = nullptr) {
        standin::Array name = standin::makeChar(command);
        std::vector<const mxArray*> inputs{name.get()};
        if (payload != nullptr) {
            inputs.push_back(payload);
        }
        return module.call(1, inputs);
    }

    static void connect(standin::Module& module) {
        standin::Array payload = connectPayload();
        standin::CallResult connected = run(module, "connect", payload.get());
        ASSERT_FALSE(connected.failed) << connected.message;
        ASSERT_TRUE(flag(connected.outputs[0], "connected"));
    }

    // A full session on a freshly loaded file: it works as after any load.
    static void expectWorkingSession(standin::Module& module) {
        connect(module);
        standin::CallResult started = run(module, "start_stream");
        ASSERT_FALSE(started.failed) << started.message;
        std::vector<std::pair<std::string, standin::Array>> fields;
        fields.emplace_back("timeout_ms", standin::makeDouble(3000));
        standin::Array wait = standin::makeStruct(std::move(fields));
        standin::CallResult read = run(module, "read_chunk", wait.get());
        ASSERT_FALSE(read.failed) << read.message;
        EXPECT_TRUE(metaFlag(read.outputs[0], "available"));
        EXPECT_FALSE(run(module, "close").failed);
    }

    std::vector<std::unique_ptr<standin::Module>> modules;
    std::vector<fs::path> copies;
};

TEST_F(ModuleUnloadTest, LateConnectCompletionAfterClearIsDroppedByTheRelay) {
    setSim("connect_callback_delay_ms", 1500.0);
    standin::Module& module = load(VX_CORE_MEX_MODULE);
    connect(module);
    ASSERT_FALSE(run(module, "close").failed);
    ASSERT_TRUE(module.clear()) << "after close, clear unloads the file";
    EXPECT_EQ(relayCounts().attached, 0u) << "the unloaded file is no longer attached";
    const std::uint64_t droppedBefore = relayCounts().dropped_calls;

    ASSERT_TRUE(vxsim::waitForCallbacks(5000)) << "the late completion has been called";
    EXPECT_EQ(relayCounts().dropped_calls, droppedBefore + 1) << "the late completion was dropped, and counted";
    EXPECT_EQ(relayCounts().calls_inside, 0u);
    expectWorkingSession(module);
}

TEST_F(ModuleUnloadTest, LateChunkDeliveryAfterUnloadIsDroppedByTheRelay) {
    // A removal that does not wait, and a delivery decided before it: the
    // chunk arrives 300 ms after it was pushed, long after the unload. The
    // stream's own packets are too far apart to come in between.
    setSim("chunk_removal_waits", 0.0);
    setSim("chunk_delivery_delay_ms", 300.0);
    setSim("push_waits", 0.0);
    setSim("samples_per_packet", 4096.0);
    standin::Module& module = load(VX_CORE_MEX_MODULE);
    connect(module);
    ASSERT_FALSE(run(module, "start_stream").failed);
    ASSERT_TRUE(vxsim::pushChunk({channelOf<double>(VX_CHANNEL_FLOAT64, {1.0})}, 1)) << "the push read the callback";

    ASSERT_FALSE(run(module, "close").failed);
    ASSERT_TRUE(module.clear());
    const std::uint64_t droppedBefore = relayCounts().dropped_calls;
    vxsim::reset();  // waits for the pushed delivery
    EXPECT_EQ(relayCounts().dropped_calls, droppedBefore + 1) << "the late chunk was dropped, and counted";
    expectWorkingSession(module);
}

TEST_F(ModuleUnloadTest, MunlockThenClearUnloadsSafelyWhileACompletionIsPending) {
    // A user's munlock gives up the lock that connect took; clear then runs
    // the exit hook, which releases the device, and unloads the file.
    setSim("connect_callback_delay_ms", 1500.0);
    standin::Module& module = load(VX_CORE_MEX_MODULE);
    connect(module);
    ASSERT_TRUE(mexIsLocked());
    mexUnlock();
    ASSERT_TRUE(module.clear());
    EXPECT_EQ(simNumber("live_managers"), 0.0) << "the exit hook released the manager";
    const std::uint64_t droppedBefore = relayCounts().dropped_calls;
    ASSERT_TRUE(vxsim::waitForCallbacks(5000));
    EXPECT_EQ(relayCounts().dropped_calls, droppedBefore + 1);
    expectWorkingSession(module);
}

TEST_F(ModuleUnloadTest, RebuiltFileLoadedAtOnceWorksWhileTheOldOnesCallsAreDropped) {
    // The old file's completion comes while the rebuilt one is loaded beside
    // the same relay: it is for a generation that is gone, so it must reach
    // neither file, and the new one must not take it for its own.
    setSim("connect_callback_delay_ms", 1500.0);
    standin::Module& old = load(VX_CORE_MEX_MODULE);
    connect(old);
    ASSERT_FALSE(run(old, "close").failed);
    ASSERT_TRUE(old.clear());
    const std::uint64_t droppedBefore = relayCounts().dropped_calls;

    standin::Module& rebuilt = load(rebuiltCopy());
    setSim("connect_callback_delay_ms", -1.0);
    connect(rebuilt);
    EXPECT_EQ(relayCounts().attached, 1u);
    ASSERT_TRUE(vxsim::waitForCallbacks(5000));
    EXPECT_EQ(relayCounts().dropped_calls, droppedBefore + 1) << "only the old file's completion was dropped";
    standin::CallResult status = run(rebuilt, "status");
    ASSERT_FALSE(status.failed);
    EXPECT_TRUE(flag(status.outputs[0], "connected"));
    ASSERT_FALSE(run(rebuilt, "close").failed);
    expectWorkingSession(rebuilt);
    ASSERT_TRUE(rebuilt.clear());
}

}  // namespace
