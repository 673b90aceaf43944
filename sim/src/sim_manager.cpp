#include "sim_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

#include "link_timing.h"
#include "model_table.h"
#include "world.h"

namespace vxsim::detail {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Rounds instead of truncating, so a product that lands just under a whole number does not lose a
// nanosecond: a 4 ms jitter arrives as 0.004 and gives 4000000.
std::chrono::nanoseconds nanosecondsOf(double seconds) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

TimingPlan timingPlanOf(const TimingSettings& timing, const RosterDevice& device, std::uint64_t seed) {
    TimingPlan plan;
    plan.realistic = timing.realistic;
    // The plan's own defaults are the exact schedule: zero drift and delays, packets one by one.
    if (!timing.realistic) {
        return plan;
    }
    plan.driftPpm = timing.clockDriftPpm.value_or(deviceDriftPpm(device.serial_number));
    plan.latency = nanosecondsOf(timing.latencyMs.value_or(linkLatencyOfModel(device.model)) * 1e-3);
    plan.jitter = nanosecondsOf(timing.jitterMs * 1e-3);
    plan.stall = nanosecondsOf(timing.stallMs * 1e-3);
    // Already in seconds, unlike the three fields above: 7.0 gives 7000000000 ns, and 0 stays
    // zero, which means no stalls.
    plan.stallEvery = nanosecondsOf(timing.stallEveryS);
    // Clamped while still signed; a -1 cast first would become a bunch of 4294967295 packets.
    plan.bunchPackets = static_cast<std::uint32_t>(std::max(timing.bunchPackets, 1));
    plan.seed = seed;
    return plan;
}

}  // namespace

SimManager::SimManager(std::uint64_t id, RosterDevice device, DeviceOverrides overrides)
    : id_(id), device_(std::move(device)), overrides_(std::move(overrides)), frequencyCode_(kDefaultRateCode) {
    // Runs without the lock because no other thread can know the manager yet. It makes layout_
    // non-null from the start, which channelTypes relies on.
    refreshLayoutLocked();
}

// A running stream thread owns a reference to the manager, so this can run on that very thread as
// it lets go; terminate then detaches instead of joining itself.
SimManager::~SimManager() { runner_.terminate(); }

// ---- link ----

vx_status SimManager::connect(const RosterDevice& device, const ConnectBehaviour& behaviour,
                              vx_connect_callback onResult, void* userData, SdkTimer& timer) {
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (link_ != Link::Idle) {
            return 1;  // VX_ERROR_CONNECTION: one link per manager
        }
        link_ = Link::Connecting;
        generation = ++generation_;
        device_ = device;
        channels_.restoreDefaults();
        const auto code = static_cast<std::uint8_t>(behaviour.rateCode);
        frequencyCode_ = modelAcceptsRate(withOverrides(device, overrides_).model, code) ? code : kDefaultRateCode;
        refreshLayoutLocked();
    }
    const Clock::time_point now = Clock::now();
    const bool up = behaviour.comesUp && behaviour.result != 0;
    const std::weak_ptr<SimManager> self = weak_from_this();
    // A device that never comes up keeps connecting until disconnected.
    if (up || behaviour.result == 0) {
        timer.schedule(now + milliseconds(behaviour.delayMs), SdkTimer::Kind::DeviceEvent, [self, generation, up] {
            if (const std::shared_ptr<SimManager> manager = self.lock()) {
                manager->completeConnect(generation, up);
            }
        });
    }
    if (behaviour.callback && onResult != nullptr) {
        const int delay = behaviour.callbackDelayMs >= 0 ? behaviour.callbackDelayMs : behaviour.delayMs;
        const vx_bool result = behaviour.result;
        // Made even if the manager is disconnected or freed by then: the
        // callback carries only the caller's pointer, never the manager.
        timer.schedule(now + milliseconds(delay), SdkTimer::Kind::UserCallback,
                       [onResult, userData, result] { onResult(result, userData); });
    }
    return 0;
}

void SimManager::completeConnect(std::uint64_t generation, bool up) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || link_ != Link::Connecting) {
        return;
    }
    link_ = up ? Link::Connected : Link::Idle;
    // A real outcome, success or failure, replaces whatever was forced before it.
    forcedConnected_.reset();
}

void SimManager::disconnect() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        link_ = Link::Idle;
        forcedConnected_.reset();
        forcedStreaming_.reset();
    }
    // Outside the lock: the stream thread takes mutex_ in streamSnapshot, so joining it with the
    // lock held could deadlock.
    runner_.terminate();
}

bool SimManager::drop(SdkTimer& timer) {
    vx_disconnect_callback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connectedLocked()) {
            return false;
        }
        // Copied under the lock, since the call is made later on the timer thread without it.
        callback = onDisconnect_;
        userData = disconnectUserData_;
    }
    disconnect();
    if (callback != nullptr) {
        timer.schedule(Clock::now(), SdkTimer::Kind::UserCallback, [callback, userData] { callback(userData); });
    }
    return true;
}

bool SimManager::connectedLocked() const { return forcedConnected_.value_or(link_ == Link::Connected); }

bool SimManager::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connectedLocked();
}

void SimManager::forceConnected(bool connected) {
    std::lock_guard<std::mutex> lock(mutex_);
    forcedConnected_ = connected;
}

void SimManager::setDisconnectCallback(vx_disconnect_callback callback, void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    onDisconnect_ = callback;
    disconnectUserData_ = userData;
}

void SimManager::shutdown(bool waitForChunkCall) {
    disconnect();
    // The stream has been ended first, so no new packet from it can reach the slot while it is
    // emptied. mutex_ is free here, as set may wait for a callback that calls back into the
    // manager.
    chunks_.set(nullptr, nullptr, waitForChunkCall);
    setDisconnectCallback(nullptr, nullptr);
}

// ---- records ----

RosterDevice SimManager::reportedLocked() const { return withOverrides(device_, overrides_); }

RosterDevice SimManager::reportedDevice() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reportedLocked();
}

// Goes by link_, not the forced flag: the name is already there while connecting, and stays empty
// on an idle link that is forced connected.
std::string SimManager::deviceName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return link_ == Link::Idle ? std::string() : device_.name;
}

const DeviceInfoRecord* SimManager::deviceInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connectedLocked()) {
        return nullptr;
    }
    const RosterDevice reported = reportedLocked();
    // Every call refills the same storage, so a pointer handed out earlier sees the new values
    // too.
    info_.record = infoRecordOf(reported);
    info_.features = featuresOf(reported);
    return &info_.record;
}

const VxDeviceFeatures* SimManager::featuresFor(const DeviceInfoRecord* info) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the address is compared and info is never read, so a null or foreign pointer is
    // harmless here.
    if (info != &info_.record) {
        return nullptr;
    }
    info_.features = featuresOf(reportedLocked());
    return &info_.features;
}

void SimManager::setOverrides(const DeviceOverrides& overrides) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_ = overrides;
    // Overrides can change the channel set. A running stream picks that up with its next packet,
    // but keeps the rate, packet size and electrode sites it started with.
    refreshLayoutLocked();
}

// ---- acquisition settings ----

void SimManager::setChannelEnabled(std::uint16_t channel, vx_bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the range check, so lastSetterCalls also shows calls that changed nothing.
    lastCalls_.enabled = SetterCall{channel, enabled};
    if (channel < kMaxElectrodes) {
        channels_.enabled[channel] = enabled != 0 ? 1 : 0;
        refreshLayoutLocked();
    }
}

void SimManager::setChannelGain(std::uint16_t channel, std::uint8_t gainMode) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastCalls_.gain = SetterCall{channel, gainMode};
    if (channel < kMaxElectrodes && gainMode < kGainMultipliers.size()) {
        // No layout refresh is needed: the gain travels beside the layout in the snapshot and
        // applies from the next packet.
        channels_.gainMode[channel] = gainMode;
    }
}

void SimManager::setChannelBias(std::uint16_t channel, std::uint8_t polarity) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastCalls_.bias = SetterCall{channel, polarity};
    if (channel < kMaxElectrodes && polarity <= 3) {
        channels_.bias[channel] = polarity;
    }
}

vx_status SimManager::setRateCode(std::uint8_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connectedLocked()) {
        return 1;  // VX_ERROR_CONNECTION
    }
    // Checked against the reported model, so a model override also changes which rates are
    // accepted.
    if (!modelAcceptsRate(reportedLocked().model, code)) {
        return 3;  // VX_ERROR_WRONG_VALUE
    }
    frequencyCode_ = code;  // a running stream keeps its rate until restarted
    return 0;
}

std::uint8_t SimManager::frequencyCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overrides_.frequencyCode.value_or(frequencyCode_);
}

vx_status SimManager::loadConfig() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connectedLocked()) {
        return 1;
    }
    // Loading only counts; the channel settings stay as they are.
    ++configLoads_;
    return 0;
}

ChannelSettings SimManager::channelSettings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return channels_;
}

LastSetterCalls SimManager::lastSetterCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastCalls_;
}

std::uint64_t SimManager::configLoads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configLoads_;
}

// ---- streaming ----

void SimManager::refreshLayoutLocked() {
    std::shared_ptr<const ChannelLayout> fresh =
        makeChannelLayout(reportedLocked(), channels_, overrides_.channelTypes);
    // An unchanged channel set keeps its array, so type pointers handed out stay valid.
    if (!layout_ || !sameLayout(*layout_, *fresh)) {
        layout_ = std::move(fresh);
    }
}

void SimManager::setChunkCallback(vx_chunk_callback callback, void* userData, bool waitForCallInFlight) {
    chunks_.set(callback, userData, waitForCallInFlight);
}

void SimManager::channelTypes(const std::uint8_t** types, std::uint64_t* count) {
    // Asked before mutex_ is taken, so the two locks are not nested. During a delivery the answer
    // describes the chunk being delivered, even if the channel set has changed since.
    std::shared_ptr<const ChannelLayout> layout = chunks_.deliveringLayout();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!layout) {
        layout = layout_;
    }
    // Kept alive by the delivery in flight or by layout_ until the set changes.
    *types = layout->types.data();
    *count = layout->types.size();
}

vx_status SimManager::startStream(const StreamBehaviour& behaviour, const SignalSettings& signal,
                                  const TimingSettings& timing, std::uint64_t chunkSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connectedLocked()) {
        return 1;  // VX_ERROR_CONNECTION
    }
    forcedStreaming_.reset();
    // Active also covers a stream still in its start delay or waiting out a stop delay. The
    // settings passed to this call are then ignored.
    if (runner_.active()) {
        runner_.cancelStop();  // already streaming: a pending stop is called off
        return 0;
    }
    const RosterDevice reported = reportedLocked();
    StreamPlan plan;
    plan.startDelay = milliseconds(behaviour.startDelayMs);
    plan.starts = behaviour.starts;
    // Repeats the expression in frequencyCode() because calling that would lock mutex_ a second
    // time.
    const std::int32_t rate = rateHzOfCode(overrides_.frequencyCode.value_or(frequencyCode_));
    plan.rateHz = rate > 0 ? rate : 250;
    plan.samplesPerPacket = streamPacketSize(reported.samples_per_packet, chunkSize);
    plan.seed = signal.seed;
    plan.lineFrequencyHz = signal.lineFrequencyHz;
    plan.contacts = signal.contacts;
    plan.fullScale = fullScaleOfModel(reported.model);
    char scratch[8];
    // The count comes from the reported record but the names from the device's own model, so an
    // electrode count override changes how many sites there are, not how they are named.
    for (std::size_t electrode = 0; electrode < reported.electrode_count; ++electrode) {
        plan.sites.emplace_back(electrodeSite(device_.model, electrode, scratch));
    }
    // The signal seed also decides the jitter, so one seed repeats both.
    plan.timing = timingPlanOf(timing, reported, signal.seed);
    // The thread gets a shared reference, so the manager outlives its stream even if everyone else
    // lets go.
    runner_.start(shared_from_this(), std::move(plan));
    return 0;
}

vx_status SimManager::stopStream(const StreamBehaviour& behaviour) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!behaviour.stops) {
        return 0;  // accepted, but the device goes on streaming
    }
    forcedStreaming_.reset();
    // A repeated stop never postpones the first: with a 20 ms delay, calls at 0 and 10 ms still
    // end the stream at 20 ms.
    runner_.requestStop(milliseconds(behaviour.stopDelayMs));
    return 0;
}

bool SimManager::streaming() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return forcedStreaming_.value_or(runner_.streaming());
}

void SimManager::forceStreaming(bool streaming) {
    std::lock_guard<std::mutex> lock(mutex_);
    forcedStreaming_ = streaming;
}

StreamSnapshot SimManager::streamSnapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    StreamSnapshot snapshot;
    // Sharing the layout keeps it alive for the packet being built even if a setter replaces
    // layout_ meanwhile.
    snapshot.layout = layout_;
    snapshot.gainMode = channels_.gainMode;
    return snapshot;
}

bool SimManager::push(const std::vector<PushChannel>& channels, std::uint64_t samplesPerChannel,
                      std::chrono::milliseconds delay, bool waitForDelivery) {
    if (!chunks_.registered()) {
        return false;
    }
    std::vector<std::uint8_t> types;
    std::vector<std::vector<unsigned char>> buffers(channels.size());
    std::vector<const void*> pointers(channels.size(), nullptr);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const PushChannel& channel = channels[c];
        types.push_back(channel.type_code);
        if (channel.null_pointer) {
            continue;
        }
        // Padded with zeros to the full length, so a short test buffer is never overread.
        const std::size_t bytes = static_cast<std::size_t>(samplesPerChannel) * bytesPerSample(channel.type_code);
        // At least one byte, so data() is not null when there are no samples; only null_pointer
        // produces a null channel. Ten samples of 4 bytes with 12 bytes given make 40 bytes, the
        // last 28 zero.
        buffers[c].assign(std::max<std::size_t>(bytes, 1), 0);
        const std::size_t given = std::min(bytes, channel.bytes.size());
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (given > 0) {
            std::memcpy(buffers[c].data(), channel.bytes.data(), given);
        }
        pointers[c] = buffers[c].data();
    }
    const std::shared_ptr<const ChannelLayout> layout = makePushLayout(types);
    if (!waitForDelivery) {
        // The thread owns what the delivery reads, and the manager, so both
        // outlive a free that the late call comes after.
        std::promise<bool> read;
        std::future<bool> registered = read.get_future();
        // Moving the outer vector leaves each inner buffer where it is, so the pointers taken
        // above stay valid inside the thread.
        std::thread sdkThread([self = shared_from_this(), layout, buffers = std::move(buffers),
                               pointers = std::move(pointers), samplesPerChannel, delay,
                               read = std::move(read)]() mutable {
            self->chunks_.deliver(layout, pointers.data(), samplesPerChannel, delay, &read);
        });
        world().adoptPush(std::move(sdkThread));
        // Blocks until the delivery has read the slot, so a callback change made after push
        // returns cannot affect which callback this chunk uses.
        return registered.get();
    }
    bool delivered = false;
    // Capturing by reference is fine because the join comes before any local goes away. mutex_ is
    // not held, so the callback may call the manager.
    std::thread sdkThread([&] { delivered = chunks_.deliver(layout, pointers.data(), samplesPerChannel, delay); });
    sdkThread.join();
    return delivered;
}

// ---- annotations ----

vx_status SimManager::annotate(const char* text, bool calibrating) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connectedLocked()) {
        return 1;  // VX_ERROR_CONNECTION
    }
    // Checked before the text, so an empty annotation during calibration answers 10, not 3.
    if (calibrating) {
        return 10;  // VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING
    }
    if (text == nullptr || *text == '\0') {
        return 3;  // VX_ERROR_WRONG_VALUE
    }
    annotations_.add(text);
    return 0;
}

void SimManager::listAnnotations(const SdkAnnotation** annotations, std::uint64_t* count) {
    std::lock_guard<std::mutex> lock(mutex_);
    annotations_.list(annotations, count);
}

// Connecting, disconnecting and shutdown leave the log alone; within the manager only this empties
// it.
void SimManager::clearAnnotations() {
    std::lock_guard<std::mutex> lock(mutex_);
    annotations_.clear();
}

}  // namespace vxsim::detail
