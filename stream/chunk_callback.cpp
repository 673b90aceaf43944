#include "stream/chunk_callback.h"

#include <limits>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "stream/channel_conversion.h"
#include "stream/chunk_queue.h"
#include "stream/host_clock.h"
#include "stream/stream_state.h"
#include "vxcore.h"

namespace {

// Whether the chunk's last channel is the headset's sample counter.
bool counterLast(const DataChunk& chunk, const std::uint8_t* types) {
    return types != nullptr && chunk.channelCount != 0 && chunk.sampleCount != 0 &&
           types[chunk.channelCount - 1] == VX_CHANNEL_UINT64;
}

// Fits the chunk's arrival to its samples' place in the stream: the samples
// it completes are its last counter + 1, the stream's last channel. A chunk
// without the headset's counter there (no stream of its own) tells nothing.
void fitArrival(const DataChunk& chunk, const std::uint8_t* types, double arrivalS) {
    if (!counterLast(chunk, types)) {
        return;
    }
    streamState().streamClock.observe(chunk.sampleRateHz, chunk.samples[chunk.samples.size() - 1] + 1.0, arrivalS);
}

// Builds the chunk the SDK delivered and queues it through the pass. A chunk
// that cannot be described or held is counted as dropped, never queued empty.
void queueDeviceChunk(IntakePass& pass, const void* const* channelData, std::uint64_t sampleCount, double arrivalS) {
    const std::uint8_t* types = nullptr;
    std::uint64_t channelCount = 0;
    const vx_status status = vx_eeg_manager_get_stream_channel_data_types(pass.manager(), &types, &channelCount);
    if (toSdkStatus(status) != SdkStatus::Ok) {
        pass.drop();
        return;
    }
    // A size the SDK could not have meant must not wrap into a small buffer.
    if (sampleCount != 0 && channelCount > std::numeric_limits<std::size_t>::max() / sizeof(double) / sampleCount) {
        pass.drop();
        return;
    }
    DataChunk chunk;
    chunk.channelCount = channelCount;
    chunk.sampleCount = sampleCount;
    chunk.receivedAt = unixClockSeconds();
    chunk.sampleRateHz = streamState().sampleRateHz.load(std::memory_order_relaxed);
    convertChannels(chunk, channelData, types);
    // Fitted before the queue sees it: a packet the queue drops later still
    // tells when the device took its samples.
    fitArrival(chunk, types, arrivalS);
    // A publisher beside MATLAB gets its copy after the fit has seen the
    // chunk, so the chunk's samples have their times when it takes them.
    streamState().streamTap.offerChunk(chunk, counterLast(chunk, types));
    pass.deliver(std::move(chunk));
}

}  // namespace

extern "C" void onDeviceChunk(const void* const* channelData, std::uint64_t sampleCount, void* userData) {
    sdkCallQuiet([&] {
        // Taken first: the conversion's time is no part of the link's.
        const double arrivalS = hostClockSeconds();
        IntakePass pass = streamState().chunkQueue.enter(userData);
        if (pass.manager() == nullptr) {
            return;  // not the open stream's call: it must not touch the SDK
        }
        try {
            queueDeviceChunk(pass, channelData, sampleCount, arrivalS);
        } catch (...) {
            pass.drop();  // the type query threw, or memory ran out
        }
    });
}
