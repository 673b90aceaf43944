// A marker stream from elsewhere on the Lab Streaming Layer (a stimulus
// program, another machine): found by name or type, subscribed to, and read
// as texts with their times on this host's steady clock, the clock the
// stream's samples are placed on. A sender's stamp is mapped by liblsl's own
// clock correction (the offset it measures to the sender's machine), then
// from liblsl's clock to the host's.
//
// What a peer sends is checked before it is used: a stream must have one
// text channel; a text is bounded well-formed UTF-8 (stream/marker_text.h);
// a stamp that is not a finite number drops the marker (counted as
// refused); one pull takes at most kMaxMarkersPerPull markers, the rest stay
// for the next.
//
// Nothing is dropped here silently. A thread of the inlet's own drains liblsl
// continuously into a bounded queue of ours, so markers wait for MATLAB
// there, however long it is busy; beyond its bound (bufferMarkers, a burst
// of kDefaultBufferMarkers by default) the oldest is dropped and counted as
// lost. liblsl's own buffer holds at least as many: it could only overflow
// if the thread stalled for a whole buffer's worth of markers, never
// because MATLAB did not pull. (Sizing liblsl's buffer alone would not do:
// liblsl drops its oldest without telling, so no loss could be counted.)
// The sender's outlet keeps a queue per consumer too, of its own size
// (liblsl gives it the smaller of ours and the sender's buffer); what a
// burst pushes out of it there is the sender's loss, seen by no consumer.
//
// Threading: subscribe, pull, unsubscribe, finish and view are MATLAB's
// thread's. The inlet's thread only pulls from liblsl and queues; the queue
// and its counts are guarded by one mutex, never held across a liblsl call.
// liblsl takes half a second to destroy an inlet, so unsubscribe leaves that
// to the inlet's own thread as it ends, and returns at once; the next
// subscribe, and finish (the module's close and unload), wait for it, for
// kFinishLimitMs at most (lsl/lsl_bounded_thread.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "lsl/lsl_bounded_thread.h"
#include "lsl/lsl_library.h"
#include "lsl/lsl_stream_identity.h"
#include "stream/marker_text.h"

struct LslMarker {
    std::string text;
    double hostTimeS = 0.0;  // the host's steady clock
    double sentTimeS = 0.0;  // the sender's stamp on its own clock
};

struct LslMarkerPull {
    std::vector<LslMarker> markers;
    double correctionS = 0.0;   // liblsl's clock correction applied
    std::uint64_t refused = 0;  // markers dropped since the last pull for a stamp that is no time
    std::uint64_t lost = 0;     // markers dropped beyond the buffer since subscribing
};

struct LslSubscriptionView {
    bool subscribed = false;
    std::string name;
    std::string type;
    std::string sourceId;
    double correctionS = 0.0;
    std::uint64_t bufferMarkers = 0;
    std::uint64_t lost = 0;  // since subscribing
};

class LslMarkerInlet {
public:
    static constexpr std::size_t kMaxMarkerBytes = kMaxMarkerTextBytes;
    static constexpr std::size_t kMaxMarkersPerPull = 10000;
    // The burst the queue holds by default (16 minutes of 100 markers a
    // second), and the most it may be given (a gigabyte of longest texts).
    static constexpr std::uint64_t kDefaultBufferMarkers = 100000;
    static constexpr std::uint64_t kMaxBufferMarkers = 1000000;
    // The most finish waits for the inlet's thread, ms.
    static constexpr int kFinishLimitMs = 3000;

    LslMarkerInlet() = default;
    LslMarkerInlet(const LslMarkerInlet&) = delete;
    LslMarkerInlet& operator=(const LslMarkerInlet&) = delete;
    ~LslMarkerInlet() { finish(); }

    // Finds a stream whose `property` ("name" or "type") is `value` within
    // `timeoutS`, leaving out the streams of `own` (this process's outlets,
    // which answer first and would otherwise be taken for another
    // program's), opens it, measures the clock correction and starts the
    // inlet's thread, which keeps up to `bufferMarkers` (1 to
    // kMaxBufferMarkers) markers. Throws "vexora:lsl:alreadySubscribed",
    // "vexora:lsl:streamNotFound", "vexora:lsl:ownStream" (only streams of
    // `own` match), "vexora:lsl:notMarkers" (not one text channel),
    // "vexora:lsl:openFailed".
    void subscribe(const LslLibrary& library, const std::string& property, const std::string& value, double timeoutS,
                   std::uint64_t bufferMarkers, const std::vector<LslStreamIdentity>& own);
    // What has arrived since the last pull, oldest first. Throws
    // "vexora:lsl:notSubscribed".
    LslMarkerPull pull();
    // Tells the inlet's thread to stop and destroy the inlet, and drops what
    // waits. Returns whether there was a subscription. Never fails.
    bool unsubscribe() noexcept;
    // Unsubscribes and waits until the inlet's last thread has ended and
    // destroyed its inlet. Never fails.
    void finish() noexcept;
    LslSubscriptionView view() const;

private:
    struct Received {
        std::string text;
        double stamp = 0.0;  // the sender's
    };

    void drain(lsl_c::Inlet inlet) noexcept;
    void joinRetiring() noexcept;

    const LslLibrary* library_ = nullptr;
    lsl_c::Inlet inlet_ = nullptr;
    LslSubscriptionView view_;
    double clockOffsetS_ = 0.0;
    std::uint64_t capacity_ = kDefaultBufferMarkers;  // set before the thread starts
    LslBoundedThread thread_;
    LslBoundedThread retiring_;  // an unsubscribed inlet's thread, destroying it
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::deque<Received> held_;  // oldest first, at most capacity_
    std::uint64_t refused_ = 0;  // since the last pull
    std::uint64_t lost_ = 0;     // since subscribing
};
