// The gateway's Lab Streaming Layer in C++ types: one publisher (the
// stream's outlets) and one marker subscription per process, opened,
// reported and closed by typed calls. The MATLAB binding's lsl_* commands
// (gateway/lsl_commands.cpp) and the command-line program vx_lsl_app
// (app/) both stand on it. liblsl is loaded by the first call that needs it.
//
// The checks are the commands' own, in the pieces a caller that reads its
// arguments as it goes (the binding) calls in turn; openLsl makes them all
// again, so a C++ caller is held to the same rules. Every failure is a
// GatewayFailure; misuse is "vexora:mex:invalidArgument" with the message
// MATLAB shows.
//
// Threading: every call is the caller's thread's (MATLAB's, or the
// program's main thread), one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lsl/lsl_marker_inlet.h"
#include "lsl/lsl_outlet.h"
#include "stream/stream_tap.h"

// The longest text of a stream's description passed on, bytes.
inline constexpr std::size_t kMaxLslDescriptionBytes = 256;
inline constexpr double kDefaultLslSubscribeTimeoutS = 5.0;
inline constexpr double kMaxLslSubscribeTimeoutS = 60.0;

// The fields each optional element of the description may have, in the
// order they are written (the XDF meta-data conventions' names).
struct LslDescriptionElement {
    const char* name;
    std::vector<const char*> fields;
};
const LslDescriptionElement& lslAcquisitionElement();
const LslDescriptionElement& lslCapElement();
const LslDescriptionElement& lslReferenceElement();

// The checks, each with its command's message.
// "sample_frequency_hz": above 0, at most LslOutletSettings::kMaxRateHz.
void checkLslRate(double rateHz);
// "buffer_s": a whole number of seconds from 1 to kMaxBufferS.
std::int32_t checkLslBuffer(double bufferS);
// Rate x buffer within what liblsl can size.
void checkLslBufferedSamples(double rateHz, std::int32_t bufferS);
// "format": 'double' or 'float32'; true for float32.
bool checkLslFormat(const std::string& format);
// A text of the description named `what` in the messages: no zero
// character, at most kMaxLslDescriptionBytes.
void checkLslDescriptionText(const std::string& text, const std::string& what);
// A channel's "outlet": '' or 'main', 'motion', 'both'.
LslRowOutlet lslRowOutlet(const std::string& outlet);
// The outlet's names (name, source id, manufacturer, model), at most
// kMaxLslDescriptionBytes each.
void checkLslNames(const LslOutletSettings& settings);
// Every check above, on settings made in C++ ("channels" not empty).
void checkLslOutletSettings(const LslOutletSettings& settings);

struct LslOpenOptions {
    LslOutletSettings settings;
    std::string library;  // liblsl's absolute path, or empty: the loader's names
};

// What lsl_status reports.
struct LslStatus {
    bool libraryLoaded = false;
    std::string library;         // the path or name opened
    std::string libraryVersion;  // "1.17", or empty
    LslOutletView outlet;
    LslSubscriptionView subscription;
};

struct LslCloseResult {
    bool closed = false;
    LslOutletCounts last;  // the closed outlets' final counts; zero when none was open
};

struct LslPushResult {
    std::uint64_t pushed = 0;         // what liblsl took of this push
    std::uint64_t markersPushed = 0;  // since the outlets opened
};

struct LslSubscribeOptions {
    std::string property;  // "name" or "type"
    std::string value;
    double timeoutS = kDefaultLslSubscribeTimeoutS;
    std::uint64_t bufferMarkers = LslMarkerInlet::kDefaultBufferMarkers;
    std::string library;
};

// "The marker stream's name or type": at most kMaxLslDescriptionBytes.
void checkLslSubscribeValue(const std::string& value);
// "buffer_markers": 1 to LslMarkerInlet::kMaxBufferMarkers.
std::uint64_t checkLslBufferMarkers(std::int32_t asked);
// "timeout_s": above 0, at most kMaxLslSubscribeTimeoutS.
void checkLslSubscribeTimeout(double timeoutS);

// Loads liblsl, opens the outlets and their thread; the status after.
LslStatus openLsl(const LslOpenOptions& options);
LslCloseResult closeLsl();
LslStatus lslStatus();
// Markers at host steady-clock moments onto the open marker outlet.
LslPushResult pushLslMarkers(const std::vector<TappedMarker>& markers);
LslSubscriptionView subscribeLsl(const LslSubscribeOptions& options);
LslMarkerPull pullLslMarkers();
bool unsubscribeLsl();

// The outlets, their thread and the marker subscription released, before
// the device and the stream they read go (close, the module's unload, a
// program's exit). Never fails.
void releaseLsl() noexcept;
