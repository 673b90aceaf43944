// The stream on the Lab Streaming Layer: an outlet of the samples (type
// "EEG") and one of the annotations (type "Markers"), fed by a thread of the
// gateway's own from the stream tap (stream/stream_tap.h), so the SDK's
// thread never waits on LSL's network and MATLAB's is never needed.
//
// Each sample is stamped with the time the device took it: the stream
// clock's fit of the sample counter (the stream's last channel) to the
// host's steady clock, read when the publisher takes the chunk, mapped onto
// liblsl's clock. A chunk without the counter is stamped as it is published.
//
// Markers go out two ways, both stamped on liblsl's clock from a moment on
// the host's: the annotate command's, through the tap, at the moment it was
// made (unless the outlet was opened without them); and pushMarkers', at the
// moments the caller gives (the toolbox's events, each at its own time).
// Every text is bounded well-formed UTF-8 (stream/marker_text.h).
//
// Threading: open, close, view, counts and pushMarkers are MATLAB's
// thread's; the publisher's thread only takes from the tap and pushes into
// the outlets, and writes only the atomic counts. Both threads may push onto
// the marker outlet: liblsl's pushes are thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "lsl/lsl_library.h"
#include "lsl/lsl_stream_identity.h"
#include "stream/stream_tap.h"

struct LslChannel {
    std::string label;
    std::string type;
    std::string unit;
};

struct LslOutletSettings {
    std::string name;
    std::string sourceId;
    std::string manufacturer;
    std::string model;
    double rateHz = 0.0;
    bool float32 = false;
    bool publishAnnotations = true;    // annotate's texts go out as markers
    std::vector<LslChannel> channels;  // one per row of the stream, counter last
};

// What the outlets pushed since the last open.
struct LslOutletCounts {
    std::uint64_t samplesPushed = 0;
    std::uint64_t chunksPushed = 0;
    std::uint64_t chunksSkipped = 0;  // another channel count than the outlet's, or refused by liblsl
    std::uint64_t chunksDropped = 0;  // the tap was full
    std::uint64_t markersPushed = 0;
    std::uint64_t chunksAtOtherRate = 0;  // pushed, but the outlet announces another rate
};

// A copy of the publisher's state, for lsl_status.
struct LslOutletView {
    bool open = false;
    LslOutletSettings settings;
    std::string markerName;
    LslOutletCounts counts;
    bool hasConsumers = false;
    double clockOffsetS = 0.0;  // liblsl's clock minus the host's
};

class LslPublisher {
public:
    LslPublisher() = default;
    LslPublisher(const LslPublisher&) = delete;
    LslPublisher& operator=(const LslPublisher&) = delete;
    ~LslPublisher() { close(); }

    // MATLAB's thread. Creates both outlets, opens the stream tap and starts
    // the publisher's thread. Throws "vexora:lsl:alreadyOpen" when open,
    // "vexora:lsl:outletFailed" when liblsl makes no outlet.
    void open(const LslLibrary& library, const LslOutletSettings& settings);
    // MATLAB's thread. Closes the tap, lets the thread push everything it
    // still held and joins it, gives liblsl a moment to send what was pushed
    // when someone listens, and destroys the outlets. Returns whether it was
    // open. Never fails.
    bool close() noexcept;
    // MATLAB's thread.
    LslOutletView view() const;
    // MATLAB's thread. The open outlets (none when closed): the streams a
    // subscription must not take for another program's.
    std::vector<LslStreamIdentity> ownStreams() const;
    // MATLAB's thread. The counts since the last open; after close, the
    // final ones, every push included.
    LslOutletCounts counts() const;
    // MATLAB's thread. Pushes each marker onto the marker outlet at its host
    // time, its text bounded; returns how many liblsl took. Throws
    // "vexora:lsl:notOpen" when no outlet is open.
    std::uint64_t pushMarkers(const std::vector<TappedMarker>& markers);

private:
    void run() noexcept;
    void publishChunk(const TappedChunk& tapped);
    bool publishMarker(const std::string& text, double hostTimeS);
    void destroyOutlets() noexcept;

    const LslLibrary* library_ = nullptr;
    LslOutletSettings settings_;
    std::string markerName_;
    double clockOffsetS_ = 0.0;
    lsl_c::Outlet samples_ = nullptr;
    lsl_c::Outlet markers_ = nullptr;
    std::vector<LslStreamIdentity> own_;  // MATLAB's thread's, set by open, emptied by close
    std::thread thread_;
    // The publisher's thread's scratch space.
    std::vector<float> floats_;
    std::vector<double> stamps_;

    std::atomic<std::uint64_t> samplesPushed_{0};
    std::atomic<std::uint64_t> chunksPushed_{0};
    std::atomic<std::uint64_t> chunksSkipped_{0};
    std::atomic<std::uint64_t> chunksDropped_{0};
    std::atomic<std::uint64_t> markersPushed_{0};
    std::atomic<std::uint64_t> chunksAtOtherRate_{0};
};
