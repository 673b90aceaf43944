#include "stream/marker_text.h"

#include <cstdint>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 character at `text`, 0 when there is none.
std::size_t characterLength(const unsigned char* text, std::size_t room) {
    const unsigned char lead = text[0];
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead >= 0x01 && lead < 0x80) {
        return 1;
    }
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
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0u) != 0x80u) {
            return 0;
        }
        point = (point << 6) | (text[i] & 0x3Fu);
    }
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
    const std::size_t length = strnlen(text, maxBytes + 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    while (at < length) {
        const std::size_t size = characterLength(bytes + at, length - at);
        const std::size_t taken = size == 0 ? 1 : size;
        if (kept.size() + taken > maxBytes) {
            break;
        }
        if (size == 0) {
            kept.push_back('?');
        } else {
            kept.append(text + at, size);
        }
        at += taken;
    }
    return kept;
}
