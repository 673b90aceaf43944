#include "stream/chunk_callback.h"

#include <chrono>
#include <limits>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "stream/channel_conversion.h"
#include "stream/chunk_queue.h"
#include "vxcore.h"

namespace {

// Seconds since the Unix epoch, from 100-nanosecond ticks of the system clock.
double wallClockSeconds() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto ticks = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ticks.count()) / 1e7;
}

// Builds the chunk the SDK delivered and queues it through the pass. A chunk
// that cannot be described or held is counted as dropped, never queued empty.
void queueDeviceChunk(IntakePass& pass, const void* const* channelData, std::uint64_t sampleCount) {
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
    chunk.receivedAt = wallClockSeconds();
    chunk.sampleRateHz = gatewayState().sampleRateHz.load(std::memory_order_relaxed);
    convertChannels(chunk, channelData, types);
    pass.deliver(std::move(chunk));
}

}  // namespace

extern "C" void onDeviceChunk(const void* const* channelData, std::uint64_t sampleCount, void* userData) {
    sdkCallQuiet([&] {
        IntakePass pass = gatewayState().chunkQueue.enter(userData);
        if (pass.manager() == nullptr) {
            return;  // not the open stream's call: it must not touch the SDK
        }
        try {
            queueDeviceChunk(pass, channelData, sampleCount);
        } catch (...) {
            pass.drop();  // the type query threw, or memory ran out
        }
    });
}
