// The core's C++ interface as a program without MATLAB uses it: scan,
// connect, set the rate and a channel, start, read a chunk into its own
// buffer, stop, disconnect, against the simulated SDK and what it knows.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core_init.h"
#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/scan.h"
#include "device/channel_settings.h"
#include "device/connect.h"
#include "device/device_info.h"
#include "device/disconnect.h"
#include "device/sample_rate.h"
#include "stream/chunk_reader.h"
#include "stream/stream_control.h"
#include "vxsim/control.h"

namespace {

constexpr std::uint8_t kLyxModel = 3;

class CoreApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        vxsim::reset();
        device_ = vxsim::modelDevice(kLyxModel);
        vxsim::setRoster({device_});
    }
    void TearDown() override {
        disconnectDevice();
        closeCore();
        vxsim::waitForCallbacks(5000);
        vxsim::reset();
    }

    ConnectResult connectToRoster() {
        const std::vector<ScannedDevice> found = scanDevices();
        EXPECT_EQ(found.size(), 1u);
        return connectDevice({found.empty() ? std::string() : found.front().name});
    }

    vxsim::RosterDevice device_;
};

// The identifier of the GatewayFailure `call` throws, or "" when none.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const GatewayFailure& failure) {
        return failure.identifier;
    }
    return "";
}

TEST_F(CoreApiTest, ScanListsTheDevicesInRangeAndLeavesTheCoreClosed) {
    const std::vector<ScannedDevice> found = scanDevices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, device_.name);
    EXPECT_EQ(found[0].macAddress, device_.mac_address);
    EXPECT_FALSE(gatewayState().coreInitialized);
}

TEST_F(CoreApiTest, ConnectDescribesTheDeviceAsTheSimulatedSdkHoldsIt) {
    const ConnectResult link = connectToRoster();
    ASSERT_TRUE(link.connected);
    EXPECT_EQ(std::string(link.report.statusName), "success");
    EXPECT_FALSE(link.incompatibleStream);
    ASSERT_TRUE(link.deviceInfo.has_value());
    EXPECT_EQ(link.deviceInfo->modelCode, kLyxModel);
    EXPECT_EQ(std::string(link.deviceInfo->modelName), "LYX");
    EXPECT_EQ(link.deviceInfo->serialNumber, device_.serial_number);
    EXPECT_EQ(link.deviceInfo->firmwareVersion.major, device_.firmware_version[0]);
    ASSERT_TRUE(link.deviceFeatures.has_value());
    EXPECT_EQ(link.deviceFeatures->electrodeCount, device_.electrode_count);
    EXPECT_EQ(link.deviceFeatures->hasAccel, device_.has_accel != 0);
    EXPECT_TRUE(gatewayState().coreInitialized);
    EXPECT_FALSE(gatewayState().mexLocked);  // no binding, no MEX file to lock
}

TEST_F(CoreApiTest, StreamsAtTheRateSetAndReadsChunksIntoTheCallersBuffer) {
    ASSERT_TRUE(connectToRoster().connected);
    EXPECT_EQ(setSampleRate(1000).sampleRateHz, 1000);
    EXPECT_EQ(setChannelGain(0, 8).name, std::string("X8"));
    EXPECT_EQ(startStream(StreamStartOptions{}).sampleFrequencyHz, 1000);

    const ChunkCollection collection = collectChunks(ChunkReadOptions{2000, true});
    const ChunkSummary summary = summarizeChunks(collection);
    ASSERT_TRUE(summary.available);
    EXPECT_EQ(summary.sampleRateHz, 1000);
    EXPECT_EQ(summary.chunkCount, collection.chunks.size());
    ASSERT_GT(summary.channelCount, 0u);
    std::vector<double> buffer(summary.channelCount * summary.sampleCount, -1.0);
    copyChunkSamples(collection, buffer.data());
    std::vector<double> expected;
    for (const DataChunk& chunk : collection.chunks) {
        EXPECT_EQ(chunk.channelCount, summary.channelCount);
        expected.insert(expected.end(), chunk.samples.begin(), chunk.samples.end());
    }
    EXPECT_EQ(buffer, expected);

    const StreamStopResult stopped = stopStream();
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(isStreaming());
    const DisconnectResult released = disconnectDevice();
    EXPECT_TRUE(released.wasConnected);
    EXPECT_FALSE(released.wasStreaming);
}

struct RefusalCase {
    const char* name;
    bool connectFirst;
    std::function<void()> call;
    const char* identifier;
};

class CoreApiRefusalTest : public CoreApiTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CoreApiRefusalTest, FailsAsAGatewayFailureWithTheCommandsIdentifier) {
    if (GetParam().connectFirst) {
        ASSERT_TRUE(connectToRoster().connected);
    }
    EXPECT_EQ(failureOf(GetParam().call), GetParam().identifier);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreApiRefusalTest,
    ::testing::Values(RefusalCase{"RateWithoutDevice", false, [] { setSampleRate(500); }, "vexora:state:notConnected"},
                      RefusalCase{"StartWithoutDevice", false, [] { startStream(StreamStartOptions{}); },
                                  "vexora:state:notConnected"},
                      RefusalCase{"StopWithoutManager", false, [] { stopStream(); }, "vexora:state:notConnected"},
                      RefusalCase{"RateOutsideTheTable", true, [] { setSampleRate(300); }, "vexora:sdk:wrongValue"},
                      RefusalCase{"RateNotPositive", true, [] { setSampleRate(0); }, "vexora:mex:invalidArgument"},
                      RefusalCase{"GainNoModeHas", true, [] { setChannelGain(0, 7); }, "vexora:mex:invalidArgument"},
                      RefusalCase{"ChannelOutOfRange", true, [] { setChannelEnabled(65536, true); },
                                  "vexora:mex:invalidArgument"},
                      RefusalCase{"BufferBoundNotPositive", true, [] { startStream(StreamStartOptions{0}); },
                                  "vexora:mex:invalidArgument"}),
    [](const ::testing::TestParamInfo<RefusalCase>& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
