// A stand-in for liblsl in the unit tests: a shared library exporting the C
// functions the gateway finds at run time (lsl/lsl_api.h), that keeps what
// the outlets are given and feeds the inlet what a test sends, with
// liblsl's own behaviour where the gateway relies on it: a pull waits up to
// its timeout; an inlet's buffer holds max_buflen * 100 markers of a stream
// without a regular rate and drops its oldest, silently, when full.
//
// Threading: every function may be called from any thread; one mutex
// guards the state, never held while a pull waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#define FAKE_LSL_API __declspec(dllexport)
#else
#define FAKE_LSL_API __attribute__((visibility("default")))
#endif

namespace fakelsl {

// The one marker stream of another program that resolve finds (by name or
// by type "Markers"), after the open outlets that match, as liblsl finds
// this process's own outlets first: resolve returns as soon as as many
// streams as asked for answered.
inline constexpr const char* kStreamName = "FakeStimuli";

struct Pushed {
    std::string outlet;  // the outlet's stream name
    std::string text;
    double stamp = 0.0;
};

// Back to nothing open, nothing pushed or sent.
FAKE_LSL_API void reset();
// The markers pushed onto any outlet, oldest first.
FAKE_LSL_API std::vector<Pushed> pushed();
// Whether outlets report consumers.
FAKE_LSL_API void setConsumers(bool present);
// Whether the other program's marker stream is there (it is after reset).
FAKE_LSL_API void setOtherStream(bool present);
// Sends a marker to the open inlet (ignored without one).
FAKE_LSL_API void send(const std::string& text, double stamp);
// What waits in the open inlet's buffer, what it dropped, the max_buflen it
// was made with (-1 without an inlet).
FAKE_LSL_API std::size_t waiting();
FAKE_LSL_API std::uint64_t droppedByBuffer();
FAKE_LSL_API std::int32_t inletBufferLength();

}  // namespace fakelsl
