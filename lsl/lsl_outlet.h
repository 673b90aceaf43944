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
// Threading: open, close and view are MATLAB's thread's; the publisher's
// thread only takes from the tap and pushes into the outlets, and writes
// only the atomic counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "lsl/lsl_library.h"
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
    std::vector<LslChannel> channels;  // one per row of the stream, counter last
};

// A copy of the publisher's state, for lsl_status.
struct LslOutletView {
    bool open = false;
    LslOutletSettings settings;
    std::string markerName;
    std::uint64_t samplesPushed = 0;
    std::uint64_t chunksPushed = 0;
    std::uint64_t chunksSkipped = 0;  // another channel count than the outlet's
    std::uint64_t chunksDropped = 0;  // the tap was full
    std::uint64_t markersPushed = 0;
    std::uint64_t chunksAtOtherRate = 0;  // pushed, but the outlet announces another rate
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
    // MATLAB's thread. Closes the tap, joins the thread, destroys the
    // outlets. Returns whether it was open. Never fails.
    bool close() noexcept;
    // MATLAB's thread.
    LslOutletView view() const;

private:
    void run() noexcept;
    void publishChunk(const TappedChunk& tapped);
    void publishMarker(const TappedMarker& marker);
    void destroyOutlets() noexcept;

    const LslLibrary* library_ = nullptr;
    LslOutletSettings settings_;
    std::string markerName_;
    double clockOffsetS_ = 0.0;
    lsl_c::Outlet samples_ = nullptr;
    lsl_c::Outlet markers_ = nullptr;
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
