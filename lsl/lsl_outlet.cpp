#include "lsl/lsl_outlet.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <thread>

#include "core/gateway_failure.h"
#include "lsl/lsl_clock.h"
#include "stream/clock_fit.h"
#include "stream/host_clock.h"
#include "stream/marker_text.h"
#include "stream/stream_state.h"

namespace {

// How long the publisher's thread sleeps in the tap when nothing comes: how
// soon it sees a consumer come or go.
constexpr std::chrono::milliseconds kTakeWait{100};
// How often the publisher asks liblsl whether anyone listens: not for
// every packet, since each question takes the lock liblsl's pushes and
// its transfer threads take.
constexpr double kConsumerQueryS = 0.1;
// liblsl's teardown of an outlet shuts its consumers' sockets at once and
// drops what its transfer threads have not written yet; they write a pushed
// sample within a millisecond or so, so a consumer gets the last pushes
// when the outlet outlives them by this much.
constexpr std::chrono::milliseconds kLastSendWait{150};
// The marker outlet's buffer: without a regular rate liblsl counts it in
// hundreds of markers (36000, a few megabytes at most).
constexpr std::int32_t kMarkerBuffer = 360;

std::string millimetres(double value) {
    char text[32];
    // To the micrometre, and never "-0.000" for a site on the midline.
    std::snprintf(text, sizeof text, "%.3f", std::round(value * 1000.0) / 1000.0 + 0.0);
    return text;
}

void appendFields(const lsl_c::Functions& call, lsl_c::XmlElement parent, const LslFields& fields) {
    for (const auto& [name, text] : fields) {
        call.appendChildValue(parent, name.c_str(), text.c_str());
    }
}

// The description LSL's consumers read (the XDF meta-data conventions):
// desc/channels/channel/{label, type, unit, location/{X, Y, Z}}, desc/cap,
// desc/reference (the EEG outlet's) and desc/acquisition.
void describe(const lsl_c::Functions& call, lsl_c::StreamInfo info, const LslOutletSettings& settings,
              const std::vector<std::size_t>& rows, bool eeg) {
    lsl_c::XmlElement desc = call.description(info);
    lsl_c::XmlElement channels = call.appendChild(desc, "channels");
    for (const std::size_t row : rows) {
        const LslChannel& channel = settings.channels[row];
        lsl_c::XmlElement entry = call.appendChild(channels, "channel");
        call.appendChildValue(entry, "label", channel.label.c_str());
        call.appendChildValue(entry, "type", channel.type.c_str());
        call.appendChildValue(entry, "unit", channel.unit.c_str());
        if (channel.located) {
            lsl_c::XmlElement location = call.appendChild(entry, "location");
            call.appendChildValue(location, "X", millimetres(channel.x).c_str());
            call.appendChildValue(location, "Y", millimetres(channel.y).c_str());
            call.appendChildValue(location, "Z", millimetres(channel.z).c_str());
        }
    }
    if (eeg && !settings.cap.empty()) {
        appendFields(call, call.appendChild(desc, "cap"), settings.cap);
    }
    if (eeg && !settings.reference.empty()) {
        appendFields(call, call.appendChild(desc, "reference"), settings.reference);
    }
    lsl_c::XmlElement acquisition = call.appendChild(desc, "acquisition");
    call.appendChildValue(acquisition, "manufacturer", settings.manufacturer.c_str());
    call.appendChildValue(acquisition, "model", settings.model.c_str());
    appendFields(call, acquisition, settings.acquisition);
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

lsl_c::Outlet makeOutlet(const lsl_c::Functions& call, lsl_c::StreamInfo info, std::int32_t bufferS) {
    if (info == nullptr) {
        return nullptr;
    }
    lsl_c::Outlet outlet = call.createOutlet(info, 0, bufferS);
    call.destroyStreamInfo(info);  // the outlet holds its own copy
    return outlet;
}

// The rows of each sample outlet: the EEG outlet's, then the motion
// outlet's (empty when no row is the motion sensors').
std::vector<std::vector<std::size_t>> rowsByOutlet(const std::vector<LslChannel>& channels) {
    std::vector<std::vector<std::size_t>> rows(2);
    bool motion = false;
    for (std::size_t row = 0; row < channels.size(); ++row) {
        const LslRowOutlet outlet = channels[row].outlet;
        if (outlet != LslRowOutlet::Motion) {
            rows[0].push_back(row);
        }
        if (outlet != LslRowOutlet::Main) {
            rows[1].push_back(row);
        }
        motion = motion || outlet == LslRowOutlet::Motion;
    }
    if (!motion) {
        rows.pop_back();
    }
    return rows;
}

}  // namespace

void LslPublisher::open(const LslLibrary& library, const LslOutletSettings& settings) {
    if (open_) {
        raiseError("vexora:lsl:alreadyOpen", "The LSL outlet is open already; close it first.");
    }
    if (stuck_) {
        raiseError("vexora:lsl:stuck",
                   "liblsl did not let the last outlets close; restart MATLAB to publish on LSL again.");
    }
    const lsl_c::Functions& call = library.call;
    library_ = &library;
    settings_ = settings;
    markerName_ = settings.name + " Markers";
    const std::vector<std::vector<std::size_t>> rows = rowsByOutlet(settings.channels);
    motionName_ = rows.size() > 1 ? settings.name + " Motion" : std::string();
    const std::int32_t format = settings.float32 ? lsl_c::kFloat32 : lsl_c::kDouble64;

    bool made = true;
    outlets_.clear();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const bool eeg = k == 0;
        const std::string& name = eeg ? settings.name : motionName_;
        const std::string source = eeg ? settings.sourceId : settings.sourceId + "-motion";
        lsl_c::StreamInfo info =
            call.createStreamInfo(name.c_str(), eeg ? "EEG" : "MoCap", static_cast<std::int32_t>(rows[k].size()),
                                  settings.rateHz, format, source.c_str());
        if (info != nullptr) {
            describe(call, info, settings, rows[k], eeg);
        }
        outlets_.push_back(SampleOutlet{makeOutlet(call, info, settings.bufferS), rows[k]});
        made = made && outlets_.back().handle != nullptr;
    }
    const std::string markerSource = settings.sourceId + "-markers";
    markers_ = makeOutlet(
        call, call.createStreamInfo(markerName_.c_str(), "Markers", 1, 0.0, lsl_c::kString, markerSource.c_str()),
        kMarkerBuffer);
    if (!made || markers_ == nullptr) {
        destroyOutlets();
        raiseError("vexora:lsl:outletFailed", "liblsl could not create the outlets for \"" + settings.name + "\".");
    }
    try {
        own_.clear();
        for (const SampleOutlet& outlet : outlets_) {
            own_.push_back(identityOf(call, outlet.handle));
        }
        own_.push_back(identityOf(call, markers_));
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
    hasConsumers_ = false;
    everyOutletConsumed_ = false;
    stamped_ = false;
    waiting_.clear();
    waitingSamples_ = 0;

    StreamTap& tap = streamState().streamTap;
    tap.open(StreamTap::kDefaultMaxChunks, settings.publishAnnotations);
    try {
        thread_.start([this]() noexcept { run(); });
    } catch (...) {
        tap.close();
        destroyOutlets();
        throw;
    }
    open_ = true;
}

bool LslPublisher::close() noexcept {
    if (!open_) {
        return false;
    }
    streamState().streamTap.close();
    if (!thread_.finishWithin(std::chrono::milliseconds(kCloseLimitMs))) {
        // Left in liblsl: the outlets are its to destroy should it return.
        stuck_ = true;
    }
    open_ = false;
    own_.clear();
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
    if (!open_) {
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
    view.open = open_;
    if (!view.open) {
        return view;
    }
    view.settings = settings_;
    view.markerName = markerName_;
    view.motionName = motionName_;
    view.counts = counts();
    view.hasConsumers = hasConsumers_.load();
    view.everyOutletConsumed = everyOutletConsumed_.load();
    view.clockOffsetS = clockOffsetS_;
    return view;
}

bool LslPublisher::anyConsumers() const {
    for (const SampleOutlet& outlet : outlets_) {
        if (library_->call.haveConsumers(outlet.handle) != 0) {
            return true;
        }
    }
    return false;
}

bool LslPublisher::everyOutletHasConsumers() const {
    for (const SampleOutlet& outlet : outlets_) {
        if (library_->call.haveConsumers(outlet.handle) == 0) {
            return false;
        }
    }
    return !outlets_.empty();
}

void LslPublisher::run() noexcept {
    StreamTap& tap = streamState().streamTap;
    double lastConsumerQueryS = -kConsumerQueryS;
    for (;;) {
        try {
            TapCollection taken = tap.take(kTakeWait);
            chunksDropped_ += taken.droppedChunks;
            for (const TappedChunk& chunk : taken.chunks) {
                offerChunk(chunk);
            }
            if (!taken.open || (!waiting_.empty() && hostClockSeconds() - waitingSinceS_ > 4.0 * kStartSpanS)) {
                releaseWaiting();  // the end, or the stream paused: no better fit is coming
            }
            for (const TappedMarker& marker : taken.markers) {
                publishMarker(marker.text, marker.hostTimeS);
            }
            const double now = hostClockSeconds();
            if (now - lastConsumerQueryS >= kConsumerQueryS || !taken.open) {
                hasConsumers_ = anyConsumers();
                everyOutletConsumed_ = everyOutletHasConsumers();
                lastConsumerQueryS = now;
            }
            if (!taken.open) {
                break;
            }
        } catch (const std::exception&) {
            // Out of memory for a chunk's scratch space: that chunk is lost
            // to the outlet, counted, and the next one is tried.
            ++chunksDropped_;
        }
    }
    if (anyConsumers() || library_->call.haveConsumers(markers_) != 0) {
        std::this_thread::sleep_for(kLastSendWait);
    }
    destroyOutlets();
}

bool LslPublisher::mustWait(const TappedChunk& tapped) const {
    const DataChunk& chunk = tapped.chunk;
    const std::size_t channels = settings_.channels.size();
    if (!tapped.counterLast || chunk.channelCount != channels || chunk.sampleCount == 0) {
        return false;
    }
    const bool starting = waiting_.empty() ? !stamped_ || chunk.samples[channels - 1] <= lastCounter_ : true;
    if (!starting) {
        return false;
    }
    const ClockFitState fit = streamState().streamClock.state();
    const double waitedS = settings_.rateHz > 0.0 ? static_cast<double>(waitingSamples_) / settings_.rateHz : 0.0;
    return (!fit.valid || fit.spanS < kStartSpanS) && waitedS < 4.0 * kStartSpanS;
}

void LslPublisher::offerChunk(const TappedChunk& tapped) {
    if (mustWait(tapped)) {
        if (waiting_.empty()) {
            waitingSinceS_ = hostClockSeconds();
        }
        waiting_.push_back(tapped);
        waitingSamples_ += tapped.chunk.sampleCount;
        return;
    }
    releaseWaiting();
    publishChunk(tapped);
}

void LslPublisher::releaseWaiting() {
    for (const TappedChunk& chunk : waiting_) {
        publishChunk(chunk);
    }
    waiting_.clear();
    waitingSamples_ = 0;
}

void LslPublisher::stampChunk(const TappedChunk& tapped) {
    const DataChunk& chunk = tapped.chunk;
    const std::size_t channels = settings_.channels.size();
    const auto samples = static_cast<std::size_t>(chunk.sampleCount);
    stamps_.resize(samples);
    const ClockFitState fit = streamState().streamClock.state();
    if (tapped.counterLast && fit.valid) {
        // delta: how far the stamps stand from the fit; it shrinks by kSlew
        // of each sample's step, so every step is at least (1 - kSlew) of it.
        const double first = chunk.samples[channels - 1];
        const bool continuing = stamped_ && first > lastCounter_;
        double delta = continuing ? lastStamp_ - (fit.hostTimeOf(lastCounter_) + clockOffsetS_) : 0.0;
        double previous = continuing ? lastCounter_ : first;
        for (std::size_t k = 0; k < samples; ++k) {
            const double counter = chunk.samples[k * channels + channels - 1];
            if (counter <= previous && k > 0) {
                delta = 0.0;  // the counter began again: a new stream
            } else {
                const double step = kSlew * (counter - previous) * fit.secondsPerSample;
                delta = std::fabs(delta) <= step ? 0.0 : delta - std::copysign(step, delta);
            }
            stamps_[k] = fit.hostTimeOf(counter) + clockOffsetS_ + delta;
            previous = counter;
        }
        stamped_ = true;
        lastCounter_ = previous;
        lastStamp_ = stamps_[samples - 1];
        return;
    }
    // No counter to place the samples by: the last one taken now.
    const double now = library_->call.localClock();
    const double period = settings_.rateHz > 0.0 ? 1.0 / settings_.rateHz : 0.0;
    for (std::size_t k = 0; k < samples; ++k) {
        stamps_[k] = now - static_cast<double>(samples - 1 - k) * period;
    }
    stamped_ = false;
}

void LslPublisher::publishChunk(const TappedChunk& tapped) {
    const DataChunk& chunk = tapped.chunk;
    const std::size_t channels = settings_.channels.size();
    if (chunk.channelCount != channels || chunk.sampleCount == 0) {
        ++chunksSkipped_;
        return;
    }
    stampChunk(tapped);
    const auto samples = static_cast<std::size_t>(chunk.sampleCount);
    bool pushed = true;
    for (const SampleOutlet& outlet : outlets_) {
        const std::size_t rows = outlet.rows.size();
        const bool whole = rows == channels;
        const auto values = static_cast<unsigned long>(rows * samples);
        std::int32_t result = 0;
        if (settings_.float32) {
            floats_.resize(rows * samples);
            for (std::size_t k = 0; k < samples; ++k) {
                for (std::size_t r = 0; r < rows; ++r) {
                    floats_[k * rows + r] = static_cast<float>(chunk.samples[k * channels + outlet.rows[r]]);
                }
            }
            result = library_->call.pushFloatChunk(outlet.handle, floats_.data(), values, stamps_.data(), 1);
        } else {
            const double* data = chunk.samples.data();
            if (!whole) {
                doubles_.resize(rows * samples);
                for (std::size_t k = 0; k < samples; ++k) {
                    for (std::size_t r = 0; r < rows; ++r) {
                        doubles_[k * rows + r] = chunk.samples[k * channels + outlet.rows[r]];
                    }
                }
                data = doubles_.data();
            }
            result = library_->call.pushDoubleChunk(outlet.handle, data, values, stamps_.data(), 1);
        }
        pushed = pushed && result == 0;
    }
    if (!pushed) {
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
    if (library_ == nullptr) {
        return;
    }
    for (SampleOutlet& outlet : outlets_) {
        if (outlet.handle != nullptr) {
            library_->call.destroyOutlet(outlet.handle);
            outlet.handle = nullptr;
        }
    }
    if (markers_ != nullptr) {
        library_->call.destroyOutlet(markers_);
        markers_ = nullptr;
    }
}
