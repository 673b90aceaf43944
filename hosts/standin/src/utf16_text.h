// Conversions between UTF-8 (what C code passes) and UTF-16 code units (what
// a char array holds). Malformed input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace standin::detail {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace standin::detail
