/*
 * Decodes and encodes UTF-8 one code point at a time. The decoder rejects overlong forms,
 * surrogates and values above U+10FFFF. On failure it moves past one byte only, so a caller can
 * resume at the next byte.
 */
#include "platform/utf8.h"

namespace darvick {

bool decodeCodePoint(std::string_view s, std::size_t& pos, char32_t& out) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        out = c;
        return true;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes 0xC0 and 0xC1 can only start overlong forms, and 0xF5 and above only values past
    // U+10FFFF, so they fall to the invalid branch.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return false;
    }
    if (pos + static_cast<std::size_t>(len) > s.size()) {
        ++pos;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        unsigned char cc = byte(pos + static_cast<std::size_t>(k));
        if ((cc & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 minimum, and is rejected as overlong. ED A0 80
    // decodes to 0xD800, a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += static_cast<std::size_t>(len);
    out = cp;
    return true;
}

char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    // decodeCodePoint leaves its output untouched on failure, so the preset U+FFFD is what an
    // invalid byte returns.
    char32_t cp = kReplacementChar;
    decodeCodePoint(s, pos, cp);
    return cp;
}

// The byte count comes from the value alone; U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
// 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace darvick
