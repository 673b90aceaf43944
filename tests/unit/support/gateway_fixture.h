// Shared ground for the gateway's unit tests: every test starts with a fresh
// simulated SDK, a fresh stand-in host and the gateway state as at load.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mex.h"
#include "standin/host.h"
#include "stream/chunk_queue.h"
#include "vxcore.h"
#include "vxsim/control.h"

// Back to the state of a freshly loaded gateway (without calling the SDK).
void resetGatewayState();

// The gateway's chunk queue, and a copy of its state.
ChunkQueue& chunkQueue();
ChunkQueueView queueView();
// Adds `count` to the queue's dropped count, keeping its chunks and bound.
void makeDrops(std::uint64_t count);

// ---- chunks ----

// channels x samples, value = 100 * tag + 10 * channel + sample.
DataChunk chunkOf(std::uint64_t channels, std::uint64_t samples, int tag, std::int32_t rate = 500,
                  double receivedAt = 0);
// One channel, one sample, and that sample is the tag.
DataChunk taggedChunk(double tag);
// Queues `count` tagged chunks, tags 1 to count.
void queueChunks(int count);
// How many chunks are queued, and the tags of those queued, oldest first.
std::size_t queued();
std::vector<double> queuedTags();

// ---- the simulated SDK ----

// The simulated SDK property `name` set to `value`; the test fails when the
// name or the value's shape is unknown to it.
void setSim(const std::string& name, const vxsim::Value& value);
// A numeric simulated SDK property; -1 when it holds no plain number.
double simNumber(const char* name);
// How often `function` occurs in a call log.
std::size_t countOf(const std::vector<std::string>& calls, const std::string& function);

// One channel of a pushed chunk: `values` as the bytes of type-code `code`.
template <typename T>
vxsim::PushChannel channelOf(std::uint8_t code, const std::vector<T>& values) {
    vxsim::PushChannel channel;
    channel.type_code = code;
    channel.bytes.resize(values.size() * sizeof(T));
    if (!values.empty()) {
        std::memcpy(channel.bytes.data(), values.data(), channel.bytes.size());
    }
    return channel;
}

// ---- results ----

// A logical or numeric field of a command's result.
bool flag(const standin::Array& result, const char* name);
double number(const standin::Array& result, const char* name);
// The parts of a read_chunk result.
const mxArray* dataOf(const standin::Array& read);
const mxArray* metaOf(const standin::Array& read);
double metaNumber(const standin::Array& read, const char* name);
bool metaFlag(const standin::Array& read, const char* name);

// The two ways a command meets a missing device.
inline constexpr const char* kNotConnected = "vexora:state:notConnected";
inline constexpr const char* kNoManager = "No active EEG manager. Call vx_connect first.";
inline constexpr const char* kNoDevice = "No device connected. Call vx_connect first.";

// ---- the fixture ----

// What a test finds in place: no manager, or a manager whose device is
// disconnected, connected, or connected and streaming.
enum class DeviceState { None, Disconnected, Connected, Streaming };

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the linked entry point as MATLAB does.
    standin::CallResult call(int nlhs, const std::vector<const mxArray*>& inputs);
    // `vx_core_mex(name)` or `vx_core_mex(name, payload)` with one output.
    standin::CallResult command(const std::string& name, const mxArray* payload = nullptr);
    // Like command(), but the call must succeed; returns its result.
    standin::Array run(const std::string& name, const mxArray* payload = nullptr);

    // A manager made by the simulated SDK, given to the gateway state, with the
    // connected and streaming state forced as asked. The SDK's call log is
    // emptied afterwards.
    VxEegManager* installManager(bool connected, bool streaming = false);
    // installManager() as `state` says; nothing for DeviceState::None.
    void installDevice(DeviceState state);

    // Connects through the gateway to the first device the SDK lists and
    // returns its name; the call log is emptied afterwards.
    std::string connectFirstDevice();

    // The SDK functions called since the last look, oldest first.
    static std::vector<std::string> sdkCalls() { return vxsim::takeCalls(); }
};

// A failed call with exactly this identifier and message.
::testing::AssertionResult failedWith(const standin::CallResult& result, const std::string& identifier,
                                      const std::string& message);
#define EXPECT_FAILS_WITH(result, identifier, message) EXPECT_TRUE(failedWith((result), (identifier), (message)))

// Names parameterised cases after their `what` text (letters and digits kept,
// anything else becomes '_').
std::string caseNameOf(const char* what);
struct NameFromWhat {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return caseNameOf(param.param.what);
    }
};

// One field of a payload built in place: payloadOf({{"rate_hz", makeDouble(500)}}).
struct PayloadField {
    PayloadField(std::string fieldName, standin::Array fieldValue)
        : name(std::move(fieldName)), value(std::move(fieldValue)) {}
    std::string name;
    mutable standin::Array value;  // taken over by payloadOf
};
// A 1-by-1 struct payload with these fields in order.
standin::Array payloadOf(std::initializer_list<PayloadField> fields);
standin::Array payloadOf(std::vector<std::pair<std::string, standin::Array>> fields);
// connect's payload for `deviceName`.
standin::Array connectPayload(const std::string& deviceName);
