/*
 * Takes in one marker stream and turns what arrives into bounded texts with times on the host's
 * clock. subscribe picks a stream, opens it and stores the inlet, the library, the view and the
 * clock offset; pull then drains the inlet with these and refreshes the correction kept in the
 * view. A non-null inlet_ is what marks a subscription: subscribe requires it to be null, pull
 * requires it to be set, and unsubscribe clears it. Names and marker texts from the sender pass
 * through boundedUtf8 before they are kept.
 */
#include "lsl/lsl_marker_inlet.h"

#include <cmath>
#include <cstring>

#include "lsl/lsl_clock.h"
#include "mex_api/mex_failure.h"

namespace {

// Streams looked at for one subscription; the first that matches is taken.
constexpr std::uint32_t kResolveRoom = 8;
// liblsl's buffer for a stream without a rate counts hundreds of samples.
constexpr std::int32_t kInletBuffer = 360;
// How long a pull waits for a fresh clock correction (the first is measured
// when subscribing, so later ones come at once).
constexpr double kCorrectionWaitS = 0.5;

// The length of the well-formed UTF-8 character at `text`, 0 when there is none.
std::size_t characterLength(const unsigned char* text, std::size_t room) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead >= 0x01 && lead < 0x80) {
        return 1;
    }
    // Leads 0x80 to 0xC1 fall through to 0: they are continuation bytes, or could only begin an
    // overlong two-byte form. That is why the overlong test below needs no case for length 2.
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (length > room) {
        return 0;
    }
    // Each continuation byte adds six bits. E2 82 AC starts with point 0x2, becomes 0x82, then
    // 0x20AC, and gives length 3.
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0u) != 0x80u) {
            return 0;
        }
        point = (point << 6) | (text[i] & 0x3Fu);
    }
    // E0 80 AF has the right shape but decodes to 0x2F, below 0x800, so it counts as malformed.
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return overlong || surrogate || point > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string boundedUtf8(const char* text, std::size_t maxBytes) {
    std::string kept;
    if (text == nullptr) {
        return kept;
    }
    // The four bytes beyond the limit let a character that straddles it be seen whole, so it is
    // cut off by the size test below and not mistaken for a broken one.
    const std::size_t length = strnlen(text, maxBytes + 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    while (at < length) {
        const std::size_t size = characterLength(bytes + at, length - at);
        const std::size_t taken = size == 0 ? 1 : size;
        // With a limit of 1024 and 1023 bytes kept, a two-byte character would make 1025, so the
        // text ends at 1023 bytes.
        if (kept.size() + taken > maxBytes) {
            break;
        }
        if (size == 0) {
            kept.push_back('?');
        } else {
            kept.append(text + at, size);
        }
        // A malformed byte advances by one and adds one '?', so `at` and kept.size() stay equal
        // and decoding resumes at the very next byte.
        at += taken;
    }
    return kept;
}

void LslMarkerInlet::subscribe(const LslLibrary& library, const std::string& property, const std::string& value,
                               double timeoutS) {
    if (inlet_ != nullptr) {
        raiseError("vexora:lsl:alreadySubscribed", "A marker stream is subscribed already; unsubscribe first.");
    }
    const lsl_c::Functions& call = library.call;
    lsl_c::StreamInfo found[kResolveRoom] = {};
    const std::int32_t count =
        call.resolveByProperty(found, kResolveRoom, property.c_str(), value.c_str(), 1, timeoutS);
    // A negative count is an error code and is treated as nothing found; the upper clamp keeps the
    // loop inside `found`.
    const std::uint32_t usable =
        count < 0
            ? 0
            : (static_cast<std::uint32_t>(count) > kResolveRoom ? kResolveRoom : static_cast<std::uint32_t>(count));
    lsl_c::StreamInfo chosen = nullptr;
    bool sawOther = false;
    // The resolved infos belong to the caller, so every one but the chosen is destroyed here.
    // sawOther records only streams of the wrong shape, which lets the failure below tell "wrong
    // kind" from "not there".
    for (std::uint32_t i = 0; i < usable; ++i) {
        const bool markers = call.infoChannelCount(found[i]) == 1 && call.infoChannelFormat(found[i]) == lsl_c::kString;
        if (chosen == nullptr && markers) {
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
        raiseError("vexora:lsl:streamNotFound",
                   "No LSL stream with " + property + " \"" + value + "\" was found within the timeout.");
    }
    // The texts are copied out now because they belong to `chosen`, which is destroyed once the
    // inlet is made.
    LslSubscriptionView view;
    view.subscribed = true;
    view.name = boundedUtf8(call.infoName(chosen), kMaxMarkerBytes);
    view.type = boundedUtf8(call.infoType(chosen), kMaxMarkerBytes);
    view.sourceId = boundedUtf8(call.infoSourceId(chosen), kMaxMarkerBytes);
    lsl_c::Inlet inlet = call.createInlet(chosen, kInletBuffer, 0, 1);
    call.destroyStreamInfo(chosen);
    if (inlet == nullptr) {
        raiseError("vexora:lsl:openFailed", "liblsl could not make an inlet for \"" + view.name + "\".");
    }
    std::int32_t error = 0;
    // Opening and the first clock comparison each get timeoutS anew, after the search has used its
    // own.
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
    // The members are set only after the stream has opened and its correction is finite, so a
    // failure above leaves inlet_ null and subscribe can be called again.
    view.correctionS = correction;
    library_ = &library;
    inlet_ = inlet;
    view_ = view;
    clockOffsetS_ = measureLslClockOffset(library);
}

LslMarkerPull LslMarkerInlet::pull() {
    if (inlet_ == nullptr) {
        raiseError("vexora:lsl:notSubscribed", "No LSL marker stream is subscribed; call lsl_subscribe first.");
    }
    const lsl_c::Functions& call = library_->call;
    std::int32_t error = 0;
    // One correction serves the whole pull. When no fresh one comes in time, the last good value
    // stays in use.
    const double correction = call.timeCorrection(inlet_, kCorrectionWaitS, &error);
    if (error == 0 && std::isfinite(correction)) {
        view_.correctionS = correction;
    }
    LslMarkerPull pulled;
    pulled.correctionS = view_.correctionS;
    while (pulled.markers.size() < kMaxMarkersPerPull) {
        char* text = nullptr;
        error = 0;
        // A timeout of zero makes this return at once, and a stamp of 0.0 means that no sample was
        // waiting.
        const double stamp = call.pullTextSample(inlet_, &text, 1, 0.0, &error);
        if (stamp == 0.0 || error != 0) {
            if (text != nullptr) {
                call.destroyString(text);
            }
            break;
        }
        LslMarker marker;
        marker.text = boundedUtf8(text, kMaxMarkerBytes);
        // liblsl allocates the text for the caller, so it is released as soon as the bounded copy
        // exists, before the stamp can send the loop on.
        if (text != nullptr) {
            call.destroyString(text);
        }
        if (!std::isfinite(stamp)) {
            ++pulled.refused;
            continue;
        }
        marker.sentTimeS = stamp;
        // The correction leads to liblsl's clock, and subtracting the offset leads to the host's:
        // a stamp of 500 with correction 20 and offset 100 gives 420.
        marker.hostTimeS = stamp + pulled.correctionS - clockOffsetS_;
        pulled.markers.push_back(std::move(marker));
    }
    return pulled;
}

bool LslMarkerInlet::unsubscribe() noexcept {
    // Without an inlet nothing is touched, so the destructor may call this after an explicit
    // unsubscribe.
    if (inlet_ == nullptr) {
        return false;
    }
    library_->call.destroyInlet(inlet_);
    inlet_ = nullptr;
    view_ = LslSubscriptionView{};
    return true;
}

LslSubscriptionView LslMarkerInlet::view() const { return view_; }
