#include "stream/stream_control.h"

#include <chrono>
#include <thread>

#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/poll_period.h"
#include "core/sample_rate_codes.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "stream/chunk_callback.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"
#include "vxcore.h"

namespace {

constexpr std::int32_t kStreamWaitMs = 10000;

void readSampleFrequency(VxEegManager* manager) {
    const std::uint8_t code =
        sdkCall("vx_eeg_manager_get_sample_frequency", [&] { return vx_eeg_manager_get_sample_frequency(manager); });
    streamState().sampleRateHz.store(sampleFrequencyToHz(code), std::memory_order_relaxed);
}

enum class StreamingAnswer { Streaming, NotStreaming, Unknown };

// The device's own answer; a query that throws cannot tell.
StreamingAnswer askStreaming(VxEegManager* manager) {
    StreamingAnswer answer = StreamingAnswer::Unknown;
    sdkCallQuiet([&] {
        answer = vx_eeg_manager_is_streaming(manager) != 0 ? StreamingAnswer::Streaming : StreamingAnswer::NotStreaming;
    });
    return answer;
}

// Asks the device to stop and waits until it says it has. A refusal fails the
// command, the stream staying registered, unless the device had said it was
// not streaming: then there was nothing to stop. Returns whether a stream
// was stopped: one the device reported, or one it could not say about and
// whose stop it accepted.
bool stopDevice(VxEegManager* manager, StreamingAnswer answer) {
    const SdkStatus status = toSdkStatus(
        sdkCall("vx_eeg_manager_stop_stream", [&] { return vx_eeg_manager_stop_stream(manager, nullptr, nullptr); }));
    if (status != SdkStatus::Ok) {
        if (answer == StreamingAnswer::NotStreaming) {
            return false;
        }
        raiseSdkStatus("vx_eeg_manager_stop_stream failed with status ", status);
    }
    if (!waitForStreamingState(false, kStreamWaitMs)) {
        raiseError("vexora:state:streaming", "Stream did not stop.");
    }
    return answer != StreamingAnswer::NotStreaming;
}

}  // namespace

bool waitForStreamingState(bool wanted, std::int32_t limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return isStreaming() == wanted;
        }
        if (isStreaming() == wanted) {
            return true;
        }
        std::this_thread::sleep_for(kPollPeriod);
    }
}

StreamDevice requireStreamDevice() { return {requireConnectedManager()}; }

StreamStartResult startStream(const StreamDevice& device, const StreamStartOptions& options) {
    if (options.maxBufferChunks < 1) {
        raiseError("vexora:mex:invalidArgument", "\"max_buffer_chunks\" must be positive.");
    }
    const auto bound = static_cast<std::uint64_t>(options.maxBufferChunks);
    VxEegManager* manager = device.manager;
    if (gatewayState().streamIncompatible) {
        raiseError("vexora:sdk:unsupportedDevice", "Stream is incompatible. Update the firmware.");
    }
    // Unread chunks of a stream still running are thrown away, and counted as
    // dropped for the next read.
    streamState().chunkQueue.restartForStream(bound);

    readSampleFrequency(manager);
    streamState().streamClock.restart(streamState().sampleRateHz.load(std::memory_order_relaxed));
    void* const intakeToken = streamState().chunkQueue.openIntake(manager);
    const SdkCallbacks& callbacks = sdkCallbacks();
    sdkCall("vx_eeg_manager_set_callback_chunk",
            [&] { vx_eeg_manager_set_callback_chunk(manager, callbacks.chunk, callbacks.userData(intakeToken)); });
    const SdkStatus status = toSdkStatus(
        sdkCall("vx_eeg_manager_start_stream", [&] { return vx_eeg_manager_start_stream(manager, nullptr, nullptr); }));
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_eeg_manager_start_stream failed with status ", status);
    }
    if (!waitForStreamingState(true, kStreamWaitMs)) {
        raiseError("vexora:state:notStreaming", "Stream did not start.");
    }
    readSampleFrequency(manager);
    return {streamState().sampleRateHz.load(std::memory_order_relaxed)};
}

StreamStartResult startStream(const StreamStartOptions& options) { return startStream(requireStreamDevice(), options); }

StreamStopResult stopStream() {
    VxEegManager* manager = requireManager();
    const StreamingAnswer answer = askStreaming(manager);
    // The device is asked to stop whenever it may stream: it says so, it
    // cannot tell, or the gateway started a stream it has not stopped (a
    // query may deny a stream that runs). Only then may the callback go.
    bool stopped = false;
    if (answer != StreamingAnswer::NotStreaming || streamState().chunkQueue.intakeOpen()) {
        stopped = stopDevice(manager, answer);
    }
    sdkCall("vx_eeg_manager_set_callback_chunk", [&] { vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr); });
    // The SDK may still be inside the callback; once the intake is closed it
    // is not, so the drain below is the last word on this stream's chunks.
    streamState().chunkQueue.closeIntake();
    streamState().sampleRateHz.store(0, std::memory_order_relaxed);
    const std::uint64_t drained = streamState().chunkQueue.drainChunks(false);

    return {drained, stopped};
}
