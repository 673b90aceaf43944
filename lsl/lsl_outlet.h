// The stream on the Lab Streaming Layer: an outlet of the EEG samples (type
// "EEG"), by default one of the motion sensors (type "MoCap", named
// "<name> Motion"), and one of the annotations (type "Markers"), fed by a
// thread of the gateway's own from the stream tap (stream/stream_tap.h), so
// the SDK's thread never waits on LSL's network and MATLAB's is never
// needed. Each channel of the settings names the outlet its row goes to; the
// counter goes to both sample outlets, so each shows its gaps.
//
// Each sample is stamped with the time the device took it: the stream
// clock's fit of the sample counter (the stream's last channel) to the
// host's steady clock, read when the publisher takes the chunk, mapped onto
// liblsl's clock. The fit only learns: a later packet can place the samples
// earlier than the first ones could (an arrival shows only how late a sample
// may have been taken). So a stream's first chunks wait until the fit has
// seen kStartSpanS of packets (one late first packet would otherwise stamp
// them a stall late), and go out then, stamped by it: once per stream, its
// first 0.3 s reach consumers that much later. The stamps never go back
// within a stream: when the fit moves, the stamps join it at kSlew of the
// sample period per sample (5%: a millisecond's correction takes 20
// samples) rather than jumping.
// A chunk without the counter is stamped as it is published.
//
// Markers go out two ways, both stamped on liblsl's clock from a moment on
// the host's: the annotate command's, through the tap, at the moment it was
// made (unless the outlet was opened without them); and pushMarkers', at the
// moments the caller gives (the toolbox's events, each at its own time).
// Every text is bounded well-formed UTF-8 (stream/marker_text.h).
//
// Memory: liblsl keeps, for each consumer, a queue of at most bufferS
// seconds of samples; beyond, it drops the oldest without counting them (a
// consumer that stops pulling loses them; nobody is told). So a stalled
// consumer costs the process at most bufferS seconds of the stream.
//
// Threading: open, close, view, counts and pushMarkers are MATLAB's
// thread's; the publisher's thread only takes from the tap, pushes into the
// outlets, asks liblsl whether anyone listens, and at the end destroys the
// outlets; it writes only the atomic counts. Both threads may push onto the
// marker outlet: liblsl's pushes are thread-safe. MATLAB's thread awaits the
// publisher's end for kCloseLimitMs at most (lsl/lsl_bounded_thread.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lsl/lsl_bounded_thread.h"
#include "lsl/lsl_library.h"
#include "lsl/lsl_stream_identity.h"
#include "stream/stream_tap.h"

// The outlet a row of the stream goes to.
enum class LslRowOutlet {
    Main,    // the EEG outlet
    Motion,  // the motion sensors' outlet
    Both,    // the counter: in each
};

struct LslChannel {
    std::string label;
    std::string type;
    std::string unit;
    LslRowOutlet outlet = LslRowOutlet::Main;
    bool located = false;  // a position on the head, in millimetres
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Texts of one element of the description: (name, text) in order.
using LslFields = std::vector<std::pair<std::string, std::string>>;

struct LslOutletSettings {
    // liblsl sizes each consumer's queue as rate x seconds samples, in an
    // int, and allocates it whole when the consumer subscribes (16 bytes a
    // sample): these bounds keep it within 6 million samples, 96 MB (LYX's
    // 16000 Hz for 360 s), far from the int's overflow.
    static constexpr double kMaxRateHz = 100000.0;
    static constexpr std::int32_t kMaxBufferS = 360;
    static constexpr double kMaxBufferedSamples = 6e6;
    static constexpr std::int32_t kDefaultBufferS = 10;

    std::string name;
    std::string sourceId;
    std::string manufacturer;
    std::string model;
    double rateHz = 0.0;
    bool float32 = false;
    bool publishAnnotations = true;  // annotate's texts go out as markers
    std::int32_t bufferS = kDefaultBufferS;
    std::vector<LslChannel> channels;  // one per row of the stream, counter last
    LslFields acquisition;             // after manufacturer and model
    LslFields cap;
    LslFields reference;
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
    std::string motionName;  // empty without a motion outlet
    LslOutletCounts counts;
    bool hasConsumers = false;         // any sample outlet has one
    bool everyOutletConsumed = false;  // every sample outlet has one
    double clockOffsetS = 0.0;         // liblsl's clock minus the host's
};

class LslPublisher {
public:
    // The most MATLAB's thread waits for the publisher's end at close, ms.
    static constexpr int kCloseLimitMs = 3000;
    // How far the stamps move toward a fit that moved, per sample, as a
    // share of the sample period.
    static constexpr double kSlew = 0.05;
    // The packets' span, s, the fit has seen before a stream's first chunks
    // go out; they wait four times that at most.
    static constexpr double kStartSpanS = 0.3;

    LslPublisher() = default;
    LslPublisher(const LslPublisher&) = delete;
    LslPublisher& operator=(const LslPublisher&) = delete;
    ~LslPublisher() { close(); }

    // MATLAB's thread. Creates the outlets, opens the stream tap and starts
    // the publisher's thread. Throws "vexora:lsl:alreadyOpen" when open,
    // "vexora:lsl:outletFailed" when liblsl makes no outlet,
    // "vexora:lsl:stuck" after a close that liblsl did not let finish.
    void open(const LslLibrary& library, const LslOutletSettings& settings);
    // MATLAB's thread. Closes the tap; the publisher's thread pushes
    // everything it still held, gives liblsl a moment to send what was
    // pushed when someone listens, destroys the outlets and ends: awaited
    // for kCloseLimitMs at most. Returns whether it was open. Never fails.
    bool close() noexcept;
    // MATLAB's thread. Makes no liblsl call.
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
    // An outlet of samples and the rows of the stream it carries.
    struct SampleOutlet {
        lsl_c::Outlet handle = nullptr;
        std::vector<std::size_t> rows;
    };

    void run() noexcept;
    void offerChunk(const TappedChunk& tapped);
    bool mustWait(const TappedChunk& tapped) const;
    void releaseWaiting();
    void publishChunk(const TappedChunk& tapped);
    void stampChunk(const TappedChunk& tapped);
    bool publishMarker(const std::string& text, double hostTimeS);
    bool anyConsumers() const;
    bool everyOutletHasConsumers() const;
    void destroyOutlets() noexcept;

    const LslLibrary* library_ = nullptr;
    LslOutletSettings settings_;
    std::string markerName_;
    std::string motionName_;
    double clockOffsetS_ = 0.0;
    std::vector<SampleOutlet> outlets_;  // the EEG outlet first
    lsl_c::Outlet markers_ = nullptr;
    std::vector<LslStreamIdentity> own_;  // MATLAB's thread's, set by open, emptied by close
    bool open_ = false;                   // MATLAB's thread's
    bool stuck_ = false;                  // a publisher was left running in liblsl
    LslBoundedThread thread_;
    // The publisher's thread's scratch space and the stamps' continuity.
    std::vector<float> floats_;
    std::vector<double> doubles_;
    std::vector<double> stamps_;
    std::vector<TappedChunk> waiting_;  // a stream's first chunks, until the fit has seen enough
    std::uint64_t waitingSamples_ = 0;
    double waitingSinceS_ = 0.0;  // host clock
    bool stamped_ = false;        // a counted sample was stamped in this stream
    double lastCounter_ = 0.0;
    double lastStamp_ = 0.0;

    std::atomic<std::uint64_t> samplesPushed_{0};
    std::atomic<std::uint64_t> chunksPushed_{0};
    std::atomic<std::uint64_t> chunksSkipped_{0};
    std::atomic<std::uint64_t> chunksDropped_{0};
    std::atomic<std::uint64_t> markersPushed_{0};
    std::atomic<std::uint64_t> chunksAtOtherRate_{0};
    std::atomic<bool> hasConsumers_{false};
    std::atomic<bool> everyOutletConsumed_{false};
};
