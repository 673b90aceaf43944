#include "lsl/lsl_outlet.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include "core/gateway_state.h"
#include "lsl/lsl_clock.h"
#include "mex_api/mex_failure.h"
#include "stream/clock_fit.h"
#include "stream/marker_text.h"
#include "stream/stream_state.h"

namespace {

// How long the publisher's thread sleeps in the tap when nothing comes.
constexpr std::chrono::milliseconds kTakeWait{100};
// liblsl's send buffer, in seconds of samples, for a consumer that lags.
constexpr std::int32_t kBufferedSeconds = 360;
// liblsl's teardown of an outlet shuts its consumers' sockets at once and
// drops what its transfer threads have not written yet; they write a pushed
// sample within a millisecond or so, so a consumer gets the last pushes
// when the outlet outlives them by this much.
constexpr std::chrono::milliseconds kLastSendWait{150};

// The description LSL's consumers read (the XDF meta-data convention):
// desc/channels/channel/{label, type, unit} and desc/acquisition/{manufacturer, model}.
void describe(const lsl_c::Functions& call, lsl_c::StreamInfo info, const LslOutletSettings& settings) {
    lsl_c::XmlElement desc = call.description(info);
    lsl_c::XmlElement channels = call.appendChild(desc, "channels");
    for (const LslChannel& channel : settings.channels) {
        lsl_c::XmlElement entry = call.appendChild(channels, "channel");
        call.appendChildValue(entry, "label", channel.label.c_str());
        call.appendChildValue(entry, "type", channel.type.c_str());
        call.appendChildValue(entry, "unit", channel.unit.c_str());
    }
    lsl_c::XmlElement acquisition = call.appendChild(desc, "acquisition");
    call.appendChildValue(acquisition, "manufacturer", settings.manufacturer.c_str());
    call.appendChildValue(acquisition, "model", settings.model.c_str());
}

// The outlet's identity as consumers see it: the uid is made by the outlet.
LslStreamIdentity identityOf(const lsl_c::Functions& call, lsl_c::Outlet outlet) {
    LslStreamIdentity identity;
    lsl_c::StreamInfo info = call.outletInfo(outlet);
    if (info == nullptr) {
        return identity;
    }
    try {
        identity = LslStreamIdentity{call.infoName(info), call.infoType(info), call.infoUid(info)};
    } catch (...) {
        call.destroyStreamInfo(info);
        throw;
    }
    call.destroyStreamInfo(info);
    return identity;
}

lsl_c::Outlet makeOutlet(const lsl_c::Functions& call, lsl_c::StreamInfo info) {
    if (info == nullptr) {
        return nullptr;
    }
    lsl_c::Outlet outlet = call.createOutlet(info, 0, kBufferedSeconds);
    call.destroyStreamInfo(info);  // the outlet holds its own copy
    return outlet;
}

}  // namespace

void LslPublisher::open(const LslLibrary& library, const LslOutletSettings& settings) {
    if (thread_.joinable()) {
        raiseError("vexora:lsl:alreadyOpen", "The LSL outlet is open already; close it first.");
    }
    const lsl_c::Functions& call = library.call;
    library_ = &library;
    settings_ = settings;
    markerName_ = settings.name + " Markers";

    lsl_c::StreamInfo info = call.createStreamInfo(
        settings.name.c_str(), "EEG", static_cast<std::int32_t>(settings.channels.size()), settings.rateHz,
        settings.float32 ? lsl_c::kFloat32 : lsl_c::kDouble64, settings.sourceId.c_str());
    if (info != nullptr) {
        describe(call, info, settings);
    }
    samples_ = makeOutlet(call, info);
    const std::string markerSource = settings.sourceId + "-markers";
    markers_ = makeOutlet(
        call, call.createStreamInfo(markerName_.c_str(), "Markers", 1, 0.0, lsl_c::kString, markerSource.c_str()));
    if (samples_ == nullptr || markers_ == nullptr) {
        destroyOutlets();
        raiseError("vexora:lsl:outletFailed", "liblsl could not create the outlets for \"" + settings.name + "\".");
    }
    try {
        own_ = {identityOf(call, samples_), identityOf(call, markers_)};
    } catch (...) {
        destroyOutlets();
        throw;
    }
    clockOffsetS_ = measureLslClockOffset(library);
    samplesPushed_ = 0;
    chunksPushed_ = 0;
    chunksSkipped_ = 0;
    chunksDropped_ = 0;
    markersPushed_ = 0;
    chunksAtOtherRate_ = 0;

    StreamTap& tap = streamState().streamTap;
    tap.open(StreamTap::kDefaultMaxChunks, settings.publishAnnotations);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        tap.close();
        destroyOutlets();
        throw;
    }
}

bool LslPublisher::close() noexcept {
    if (!thread_.joinable()) {
        return false;
    }
    streamState().streamTap.close();
    thread_.join();
    if (library_->call.haveConsumers(samples_) != 0 || library_->call.haveConsumers(markers_) != 0) {
        std::this_thread::sleep_for(kLastSendWait);
    }
    destroyOutlets();
    return true;
}

std::vector<LslStreamIdentity> LslPublisher::ownStreams() const { return own_; }

LslOutletCounts LslPublisher::counts() const {
    LslOutletCounts counts;
    counts.samplesPushed = samplesPushed_.load();
    counts.chunksPushed = chunksPushed_.load();
    counts.chunksSkipped = chunksSkipped_.load();
    counts.chunksDropped = chunksDropped_.load();
    counts.markersPushed = markersPushed_.load();
    counts.chunksAtOtherRate = chunksAtOtherRate_.load();
    return counts;
}

std::uint64_t LslPublisher::pushMarkers(const std::vector<TappedMarker>& markers) {
    if (!thread_.joinable()) {
        raiseError("vexora:lsl:notOpen", "No LSL outlet is open; call lsl_open first.");
    }
    std::uint64_t pushed = 0;
    for (const TappedMarker& marker : markers) {
        if (publishMarker(boundedUtf8(marker.text.c_str(), kMaxMarkerTextBytes), marker.hostTimeS)) {
            ++pushed;
        }
    }
    return pushed;
}

LslOutletView LslPublisher::view() const {
    LslOutletView view;
    view.open = thread_.joinable();
    if (!view.open) {
        return view;
    }
    view.settings = settings_;
    view.markerName = markerName_;
    view.counts = counts();
    view.hasConsumers = library_->call.haveConsumers(samples_) != 0;
    view.clockOffsetS = clockOffsetS_;
    return view;
}

void LslPublisher::run() noexcept {
    StreamTap& tap = streamState().streamTap;
    for (;;) {
        try {
            TapCollection taken = tap.take(kTakeWait);
            chunksDropped_ += taken.droppedChunks;
            for (const TappedChunk& chunk : taken.chunks) {
                publishChunk(chunk);
            }
            for (const TappedMarker& marker : taken.markers) {
                publishMarker(marker.text, marker.hostTimeS);
            }
            if (!taken.open) {
                return;
            }
        } catch (const std::exception&) {
            // Out of memory for a chunk's scratch space: that chunk is lost
            // to the outlet, counted, and the next one is tried.
            ++chunksDropped_;
        }
    }
}

void LslPublisher::publishChunk(const TappedChunk& tapped) {
    const DataChunk& chunk = tapped.chunk;
    const std::size_t channels = settings_.channels.size();
    if (chunk.channelCount != channels || chunk.sampleCount == 0) {
        ++chunksSkipped_;
        return;
    }
    const auto samples = static_cast<std::size_t>(chunk.sampleCount);
    stamps_.resize(samples);
    const ClockFitState fit = streamState().streamClock.state();
    if (tapped.counterLast && fit.valid) {
        for (std::size_t k = 0; k < samples; ++k) {
            stamps_[k] = fit.hostTimeOf(chunk.samples[k * channels + channels - 1]) + clockOffsetS_;
        }
    } else {
        // No counter to place the samples by: the last one taken now.
        const double now = library_->call.localClock();
        const double period = settings_.rateHz > 0.0 ? 1.0 / settings_.rateHz : 0.0;
        for (std::size_t k = 0; k < samples; ++k) {
            stamps_[k] = now - static_cast<double>(samples - 1 - k) * period;
        }
    }
    const auto values = static_cast<unsigned long>(chunk.samples.size());
    std::int32_t result = 0;
    if (settings_.float32) {
        floats_.resize(chunk.samples.size());
        for (std::size_t i = 0; i < chunk.samples.size(); ++i) {
            floats_[i] = static_cast<float>(chunk.samples[i]);
        }
        result = library_->call.pushFloatChunk(samples_, floats_.data(), values, stamps_.data(), 1);
    } else {
        result = library_->call.pushDoubleChunk(samples_, chunk.samples.data(), values, stamps_.data(), 1);
    }
    if (result != 0) {
        ++chunksSkipped_;
        return;
    }
    ++chunksPushed_;
    samplesPushed_ += chunk.sampleCount;
    if (chunk.sampleRateHz > 0 && static_cast<double>(chunk.sampleRateHz) != settings_.rateHz) {
        ++chunksAtOtherRate_;
    }
}

bool LslPublisher::publishMarker(const std::string& text, double hostTimeS) {
    const char* sample = text.c_str();
    if (library_->call.pushTextSample(markers_, &sample, hostTimeS + clockOffsetS_, 1) != 0) {
        return false;
    }
    ++markersPushed_;
    return true;
}

void LslPublisher::destroyOutlets() noexcept {
    own_.clear();
    if (library_ == nullptr) {
        return;
    }
    if (samples_ != nullptr) {
        library_->call.destroyOutlet(samples_);
        samples_ = nullptr;
    }
    if (markers_ != nullptr) {
        library_->call.destroyOutlet(markers_);
        markers_ = nullptr;
    }
}
