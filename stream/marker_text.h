// A marker's text as the gateway hands it to the Lab Streaming Layer, in
// either direction: well-formed UTF-8 (what LSL's consumers and XDF files
// expect) and bounded, so a peer's or a caller's text can neither break a
// reader nor grow without limit. One rule for the marker outlet and the
// marker inlet alike.
//
// Threading: pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>

// The longest marker text kept, in bytes.
inline constexpr std::size_t kMaxMarkerTextBytes = 1024;

// The text as the gateway keeps it: at most `maxBytes`, cut at a
// character's edge, every byte outside well-formed UTF-8 read as '?'; it
// ends at the first zero byte. A null text is empty.
std::string boundedUtf8(const char* text, std::size_t maxBytes);
