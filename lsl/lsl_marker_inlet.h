// A marker stream from elsewhere on the Lab Streaming Layer (a stimulus
// program, another machine): found by name or type, subscribed to, and read
// as texts with their times on this host's steady clock, the clock the
// stream's samples are placed on. A sender's stamp is mapped by liblsl's own
// clock correction (the offset it measures to the sender's machine), then
// from liblsl's clock to the host's.
//
// What a peer sends is checked before it is used: a stream must have one
// text channel; a text is cut at kMaxMarkerBytes (at a character's edge) and
// any byte that is not well-formed UTF-8 becomes '?'; a stamp that is not a
// finite number drops the marker (counted); one pull takes at most
// kMaxMarkersPerPull markers, the rest stay for the next.
//
// Threading: MATLAB's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lsl/lsl_library.h"

struct LslMarker {
    std::string text;
    double hostTimeS = 0.0;  // the host's steady clock
    double sentTimeS = 0.0;  // the sender's stamp on its own clock
};

struct LslMarkerPull {
    std::vector<LslMarker> markers;
    double correctionS = 0.0;   // liblsl's clock correction applied
    std::uint64_t refused = 0;  // markers dropped for a stamp that is no time
};

struct LslSubscriptionView {
    bool subscribed = false;
    std::string name;
    std::string type;
    std::string sourceId;
    double correctionS = 0.0;
};

class LslMarkerInlet {
public:
    static constexpr std::size_t kMaxMarkerBytes = 1024;
    static constexpr std::size_t kMaxMarkersPerPull = 10000;

    LslMarkerInlet() = default;
    LslMarkerInlet(const LslMarkerInlet&) = delete;
    LslMarkerInlet& operator=(const LslMarkerInlet&) = delete;
    ~LslMarkerInlet() { unsubscribe(); }

    // Finds a stream whose `property` ("name" or "type") is `value` within
    // `timeoutS`, opens it and measures the clock correction. Throws
    // "vexora:lsl:alreadySubscribed", "vexora:lsl:streamNotFound",
    // "vexora:lsl:notMarkers" (not one text channel), "vexora:lsl:openFailed".
    void subscribe(const LslLibrary& library, const std::string& property, const std::string& value, double timeoutS);
    // What has arrived since the last pull, oldest first. Throws
    // "vexora:lsl:notSubscribed".
    LslMarkerPull pull();
    // Returns whether there was a subscription. Never fails.
    bool unsubscribe() noexcept;
    LslSubscriptionView view() const;

private:
    const LslLibrary* library_ = nullptr;
    lsl_c::Inlet inlet_ = nullptr;
    LslSubscriptionView view_;
    double clockOffsetS_ = 0.0;
};

// The text as the gateway keeps it: at most `maxBytes`, cut at a
// character's edge, every byte outside well-formed UTF-8 (or a zero) read as '?'.
std::string boundedUtf8(const char* text, std::size_t maxBytes);
