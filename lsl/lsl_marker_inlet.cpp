#include "lsl/lsl_marker_inlet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

#include "core/gateway_failure.h"
#include "lsl/lsl_clock.h"

namespace {

// Streams looked at for one subscription; the first that matches is taken.
constexpr std::uint32_t kResolveRoom = 8;
// liblsl's default buffer (360 s, or 36000 samples without a regular rate).
constexpr std::int32_t kInletBuffer = 360;
// How long a pull waits for a fresh clock correction (the first is measured
// when subscribing, so later ones come at once).
constexpr double kCorrectionWaitS = 0.5;

// How long one of the inlet thread's pulls waits for a marker: how soon it
// sees that it must stop.
constexpr double kDrainWaitS = 0.1;

// liblsl's buffer for `markers` of a stream, in its units: hundreds of
// samples without a regular rate, seconds with one; never below liblsl's
// own default.
std::int32_t liblslBufferFor(std::uint64_t markers, double rateHz) {
    const double units = rateHz > 0.0 ? std::ceil(static_cast<double>(markers) / rateHz)
                                      : std::ceil(static_cast<double>(markers) / 100.0);
    return units < kInletBuffer ? kInletBuffer : static_cast<std::int32_t>(units);
}

}  // namespace

void LslMarkerInlet::subscribe(const LslLibrary& library, const std::string& property, const std::string& value,
                               double timeoutS, std::uint64_t bufferMarkers,
                               const std::vector<LslStreamIdentity>& own) {
    if (inlet_ != nullptr) {
        raiseError("vexora:lsl:alreadySubscribed", "A marker stream is subscribed already; unsubscribe first.");
    }
    joinRetiring();  // the thread of the last subscription shares our queue
    const lsl_c::Functions& call = library.call;
    // liblsl returns as soon as the number asked for answered, and this
    // process's outlets answer first: one more than those that match.
    std::int32_t ownMatching = 0;
    for (const LslStreamIdentity& stream : own) {
        ownMatching += (property == "name" ? stream.name : stream.type) == value ? 1 : 0;
    }
    lsl_c::StreamInfo found[kResolveRoom] = {};
    const std::int32_t count =
        call.resolveByProperty(found, kResolveRoom, property.c_str(), value.c_str(), ownMatching + 1, timeoutS);
    const std::uint32_t usable =
        count < 0
            ? 0
            : (static_cast<std::uint32_t>(count) > kResolveRoom ? kResolveRoom : static_cast<std::uint32_t>(count));
    lsl_c::StreamInfo chosen = nullptr;
    bool sawOther = false;
    std::string ownFound;  // the name of an own outlet that matched
    for (std::uint32_t i = 0; i < usable; ++i) {
        const char* uid = call.infoUid(found[i]);
        const bool ours = std::any_of(own.begin(), own.end(), [uid](const LslStreamIdentity& stream) {
            return uid != nullptr && !stream.uid.empty() && stream.uid == uid;
        });
        const bool markers = call.infoChannelCount(found[i]) == 1 && call.infoChannelFormat(found[i]) == lsl_c::kString;
        if (ours) {
            if (ownFound.empty()) {
                ownFound = boundedUtf8(call.infoName(found[i]), kMaxMarkerBytes);
            }
            call.destroyStreamInfo(found[i]);
        } else if (chosen == nullptr && markers) {
            chosen = found[i];
        } else {
            sawOther = sawOther || !markers;
            call.destroyStreamInfo(found[i]);
        }
    }
    if (chosen == nullptr) {
        if (sawOther) {
            raiseError("vexora:lsl:notMarkers", "The LSL stream with " + property + " \"" + value +
                                                    "\" is no marker stream (one channel of texts).");
        }
        if (!ownFound.empty()) {
            raiseError("vexora:lsl:ownStream", "The only LSL stream with " + property + " \"" + value +
                                                   "\" found within the timeout is this gateway's own outlet \"" +
                                                   ownFound +
                                                   "\"; start the other program's stream first, or give its name.");
        }
        raiseError("vexora:lsl:streamNotFound",
                   "No LSL stream with " + property + " \"" + value + "\" was found within the timeout.");
    }
    LslSubscriptionView view;
    view.subscribed = true;
    view.name = boundedUtf8(call.infoName(chosen), kMaxMarkerBytes);
    view.type = boundedUtf8(call.infoType(chosen), kMaxMarkerBytes);
    view.sourceId = boundedUtf8(call.infoSourceId(chosen), kMaxMarkerBytes);
    view.bufferMarkers = bufferMarkers < 1 ? 1 : bufferMarkers;
    lsl_c::Inlet inlet =
        call.createInlet(chosen, liblslBufferFor(view.bufferMarkers, call.infoNominalRate(chosen)), 0, 1);
    call.destroyStreamInfo(chosen);
    if (inlet == nullptr) {
        raiseError("vexora:lsl:openFailed", "liblsl could not make an inlet for \"" + view.name + "\".");
    }
    std::int32_t error = 0;
    call.openStream(inlet, timeoutS, &error);
    double correction = 0.0;
    if (error == 0) {
        correction = call.timeCorrection(inlet, timeoutS, &error);
    }
    if (error != 0 || !std::isfinite(correction)) {
        call.destroyInlet(inlet);
        raiseError("vexora:lsl:openFailed",
                   "The LSL stream \"" + view.name +
                       "\" did not open, or its clock could not be compared, within the timeout.");
    }
    view.correctionS = correction;
    library_ = &library;
    inlet_ = inlet;
    view_ = view;
    capacity_ = view.bufferMarkers;
    clockOffsetS_ = measureLslClockOffset(library);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
        refused_ = 0;
        lost_ = 0;
    }
    stopping_ = false;
    try {
        thread_.start([this, inlet]() noexcept { drain(inlet); });
    } catch (...) {
        call.destroyInlet(inlet_);
        inlet_ = nullptr;
        view_ = LslSubscriptionView{};
        throw;
    }
}

void LslMarkerInlet::drain(lsl_c::Inlet inlet) noexcept {
    const lsl_c::Functions& call = library_->call;
    while (!stopping_.load()) {
        char* text = nullptr;
        std::int32_t error = 0;
        const double stamp = call.pullTextSample(inlet, &text, 1, kDrainWaitS, &error);
        if (stamp == 0.0 || error != 0) {
            if (text != nullptr) {
                call.destroyString(text);
            }
            if (error != 0) {
                // liblsl failed rather than timed out: not a loop at full speed.
                std::this_thread::sleep_for(std::chrono::duration<double>(kDrainWaitS));
            }
            continue;
        }
        try {
            Received received{boundedUtf8(text, kMaxMarkerBytes), stamp};
            call.destroyString(text);
            text = nullptr;
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!std::isfinite(stamp)) {
                ++refused_;
                continue;
            }
            if (held_.size() >= capacity_) {
                held_.pop_front();
                ++lost_;
            }
            held_.push_back(std::move(received));
        } catch (const std::exception&) {
            // No memory for its text: the marker is lost, and said so.
            if (text != nullptr) {
                call.destroyString(text);
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            ++lost_;
        }
    }
    // Here rather than in unsubscribe: liblsl takes half a second over it.
    call.destroyInlet(inlet);
}

LslMarkerPull LslMarkerInlet::pull() {
    if (inlet_ == nullptr) {
        raiseError("vexora:lsl:notSubscribed", "No LSL marker stream is subscribed; call lsl_subscribe first.");
    }
    std::int32_t error = 0;
    const double correction = library_->call.timeCorrection(inlet_, kCorrectionWaitS, &error);
    if (error == 0 && std::isfinite(correction)) {
        view_.correctionS = correction;
    }
    LslMarkerPull pulled;
    pulled.correctionS = view_.correctionS;
    std::vector<Received> taken;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t count = held_.size() < kMaxMarkersPerPull ? held_.size() : kMaxMarkersPerPull;
        taken.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            taken.push_back(std::move(held_.front()));
            held_.pop_front();
        }
        pulled.refused = refused_;
        refused_ = 0;
        pulled.lost = lost_;
    }
    pulled.markers.reserve(taken.size());
    for (Received& received : taken) {
        LslMarker marker;
        marker.text = std::move(received.text);
        marker.sentTimeS = received.stamp;
        marker.hostTimeS = received.stamp + pulled.correctionS - clockOffsetS_;
        pulled.markers.push_back(std::move(marker));
    }
    return pulled;
}

bool LslMarkerInlet::unsubscribe() noexcept {
    if (inlet_ == nullptr) {
        return false;
    }
    stopping_ = true;
    joinRetiring();
    if (thread_.running()) {
        retiring_ = std::move(thread_);  // it destroys the inlet as it ends
    } else {
        library_->call.destroyInlet(inlet_);
    }
    inlet_ = nullptr;
    view_ = LslSubscriptionView{};
    const std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
    return true;
}

void LslMarkerInlet::finish() noexcept {
    unsubscribe();
    joinRetiring();
}

void LslMarkerInlet::joinRetiring() noexcept { retiring_.finishWithin(std::chrono::milliseconds(kFinishLimitMs)); }

LslSubscriptionView LslMarkerInlet::view() const {
    LslSubscriptionView view = view_;
    const std::lock_guard<std::mutex> lock(mutex_);
    view.lost = lost_;
    return view;
}
