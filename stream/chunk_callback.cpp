#include "stream/chunk_callback.h"

#include <chrono>
#include <cstring>
#include <limits>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "stream/chunk_queue.h"
#include "vxcore.h"

namespace {

// Seconds since the Unix epoch, from 100-nanosecond ticks of the system clock.
double wallClockSeconds() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto ticks = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ticks.count()) / 1e7;
}

template <typename Element>
void convertChannel(const void* source, std::uint64_t sampleCount, std::uint64_t stride, double* target) {
    for (std::uint64_t k = 0; k < sampleCount; ++k) {
        Element value;
        std::memcpy(&value, static_cast<const unsigned char*>(source) + k * sizeof(Element), sizeof(Element));
        target[k * stride] = static_cast<double>(value);
    }
}

using ChannelConverter = void (*)(const void*, std::uint64_t, std::uint64_t, double*);

struct ChannelType {
    std::uint8_t code;
    ChannelConverter convert;
};

// Channel element types by the SDK's type code; any other code is not read.
constexpr ChannelType kChannelTypes[] = {
    {VX_CHANNEL_FLOAT32, &convertChannel<float>},
    {VX_CHANNEL_UINT8, &convertChannel<std::uint8_t>},
    {VX_CHANNEL_UINT64, &convertChannel<std::uint64_t>},
    {VX_CHANNEL_FLOAT64, &convertChannel<double>},
};

ChannelConverter converterFor(std::uint8_t code) {
    for (const ChannelType& type : kChannelTypes) {
        if (type.code == code) {
            return type.convert;
        }
    }
    return nullptr;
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
    chunk.samples.assign(channelCount * sampleCount, 0.0);
    for (std::uint64_t c = 0; c < channelCount && sampleCount > 0; ++c) {
        const ChannelConverter convert = types != nullptr ? converterFor(types[c]) : nullptr;
        if (channelData == nullptr || channelData[c] == nullptr || convert == nullptr) {
            continue;
        }
        convert(channelData[c], sampleCount, channelCount, chunk.samples.data() + c);
    }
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
