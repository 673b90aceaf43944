// One EEG manager of the simulated SDK: the link to a headset, its records and
// channel settings, its stream thread, its chunk callback and annotations.
//
// Locks: mutex_ guards the manager's state and is a leaf below World::mutex.
// It is never held across a callback, a join or a wait for a delivery.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "annotation_log.h"
#include "channel_layout.h"
#include "channel_settings.h"
#include "chunk_callback_slot.h"
#include "device_records.h"
#include "sdk_timer.h"
#include "sim_settings.h"
#include "stream_plan.h"
#include "stream_runner.h"
#include "vxcore.h"
#include "vxsim/control.h"

namespace vxsim::detail {

class SimManager : public std::enable_shared_from_this<SimManager> {
public:
    // `device` is what the manager acts as until a connect picks another one.
    SimManager(std::uint64_t id, RosterDevice device, DeviceOverrides overrides);
    ~SimManager();
    SimManager(const SimManager&) = delete;
    SimManager& operator=(const SimManager&) = delete;

    std::uint64_t id() const { return id_; }

    // ---- link ----
    // Starts connecting to `device`: the device comes up and the completion
    // callback is made later, on the SDK timer thread, as `behaviour` says.
    // 1 when the manager is already connecting or connected.
    vx_status connect(const RosterDevice& device, const ConnectBehaviour& behaviour, vx_connect_callback onResult,
                      void* userData, SdkTimer& timer);
    // The user ends the link: pending device-up events are void, the stream ends.
    void disconnect();
    // The headset drops the link: as disconnect, then the disconnect callback
    // is made on the timer thread. False when it was not connected.
    bool drop(SdkTimer& timer);
    bool connected() const;
    void forceConnected(bool connected);
    void setDisconnectCallback(vx_disconnect_callback callback, void* userData);
    // For free and reset: the link and stream end and every callback is
    // removed. With `waitForChunkCall`, afterwards no callback registered on
    // this manager runs; without, a chunk delivery in flight on a push thread
    // still makes its call (the stream thread is joined either way).
    void shutdown(bool waitForChunkCall);

    // ---- records ----
    RosterDevice reportedDevice() const;
    std::string deviceName() const;
    // Null while not connected. The record stays valid for the manager's life.
    const DeviceInfoRecord* deviceInfo();
    // The features of a record this manager handed out, or null.
    const VxDeviceFeatures* featuresFor(const DeviceInfoRecord* info);
    void setOverrides(const DeviceOverrides& overrides);

    // ---- acquisition settings ----
    void setChannelEnabled(std::uint16_t channel, vx_bool enabled);
    void setChannelGain(std::uint16_t channel, std::uint8_t gainMode);
    void setChannelBias(std::uint16_t channel, std::uint8_t polarity);
    vx_status setRateCode(std::uint8_t code);
    std::uint8_t frequencyCode() const;
    vx_status loadConfig();
    ChannelSettings channelSettings() const;
    LastSetterCalls lastSetterCalls() const;
    std::uint64_t configLoads() const;

    // ---- streaming ----
    // `waitForCallInFlight` as ChunkCallbackSlot::set takes it.
    void setChunkCallback(vx_chunk_callback callback, void* userData, bool waitForCallInFlight);
    void channelTypes(const std::uint8_t** types, std::uint64_t* count);
    vx_status startStream(const StreamBehaviour& behaviour, const SignalSettings& signal, const TimingSettings& timing,
                          std::uint64_t chunkSize);
    vx_status stopStream(const StreamBehaviour& behaviour);
    bool streaming() const;
    // Whether the stream thread is delivering packets, whatever forceStreaming
    // makes the manager report.
    bool streamDelivering() const { return runner_.streaming(); }
    // The rate those packets flow at (0 when none flow).
    std::int32_t streamRateHz() const { return runner_.streamingRateHz(); }
    void forceStreaming(bool streaming);
    // Where the samples of the stream started last lie on the host's clocks.
    std::optional<StreamRunner::SampleClock> sampleClock() const { return runner_.sampleClock(); }
    // For the stream thread, before each packet.
    StreamSnapshot streamSnapshot() const;
    ChunkCallbackSlot& chunkSlot() { return chunks_; }
    // Delivers one chunk on a new SDK thread, `delay` after it has read the
    // callback, and waits for it; or, without `waitForDelivery`, only until it
    // has read the callback (the world then keeps the thread until reset).
    bool push(const std::vector<PushChannel>& channels, std::uint64_t samplesPerChannel,
              std::chrono::milliseconds delay, bool waitForDelivery);

    // ---- annotations ----
    vx_status annotate(const char* text, bool calibrating);
    void listAnnotations(const SdkAnnotation** annotations, std::uint64_t* count);
    void clearAnnotations();

private:
    enum class Link { Idle, Connecting, Connected };
    struct DeviceInfoStorage {
        DeviceInfoRecord record{};
        VxDeviceFeatures features{};
    };

    void completeConnect(std::uint64_t generation, bool up);
    bool connectedLocked() const;
    RosterDevice reportedLocked() const;
    void refreshLayoutLocked();

    const std::uint64_t id_;
    mutable std::mutex mutex_;
    Link link_ = Link::Idle;
    std::uint64_t generation_ = 0;  // bumped by every connect and disconnect
    std::optional<bool> forcedConnected_;
    std::optional<bool> forcedStreaming_;
    RosterDevice device_;
    DeviceOverrides overrides_;
    ChannelSettings channels_;
    LastSetterCalls lastCalls_;
    std::uint64_t configLoads_ = 0;
    std::uint8_t frequencyCode_;
    std::shared_ptr<const ChannelLayout> layout_;
    DeviceInfoStorage info_;
    AnnotationLog annotations_;
    vx_disconnect_callback onDisconnect_ = nullptr;
    void* disconnectUserData_ = nullptr;

    ChunkCallbackSlot chunks_;
    StreamRunner runner_;  // last: its thread is ended before the rest goes
};

}  // namespace vxsim::detail
