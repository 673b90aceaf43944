// Shared ground for the gateway's unit tests: every test starts with a fresh
// simulated SDK, a fresh stand-in host and the gateway state as at load.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mex.h"
#include "stream/chunk_queue.h"
#include "standin/host.h"
#include "vxcore.h"
#include "vxsim/control.h"

// Back to the state of a freshly loaded gateway (without calling the SDK).
void resetGatewayState();

// The gateway's chunk queue, and a copy of its state.
ChunkQueue& chunkQueue();
ChunkQueueView queueView();
// Adds `count` to the queue's dropped count, keeping its chunks and bound.
void makeDrops(std::uint64_t count);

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

// Names parameterised cases after their `what` text (letters and digits kept).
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
