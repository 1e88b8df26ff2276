/*
 * Checks, repairs and measures UTF-8 text. ASCII bytes are stepped over directly, and other bytes
 * go through nextCodePoint. validUtf8 rebuilds a string only when isValidUtf8 rejects it, and the
 * string form of displayWidth sums the per-code-point widths.
 */
#include "transfer/utf8_text.h"

namespace darvick::transfer {

bool isValidUtf8(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t before = pos;
        // An encoded U+FFFD in the text takes three bytes, so only a replacement that advanced a
        // single byte counts as an invalid byte.
        if (nextCodePoint(s, pos) == kReplacementChar && pos == before + 1)
            return false;
    }
    return true;
}

std::string validUtf8(std::string_view s) {
    if (isValidUtf8(s))
        return std::string(s);
    std::string out;
    // The 8 spare bytes leave room for a few replacements, each of which turns one invalid byte
    // into three.
    out.reserve(s.size() + 8);
    std::size_t pos = 0;
    while (pos < s.size())
        appendUtf8(out, nextCodePoint(s, pos));
    return out;
}

int displayWidth(char32_t cp) {
    // Everything below U+0300 is width 1 without further range checks.
    if (cp < 0x300)
        return 1;
    if ((cp >= 0x300 && cp <= 0x36F) || (cp >= 0x3099 && cp <= 0x309A) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
        cp == 0x200B || cp == 0x200D)
        return 0;
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2500 && cp <= 0x257F) || (cp >= 0x25A0 && cp <= 0x25FF) ||
        (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
        (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
        (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
        (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD))
        return 2;
    return 1;
}

std::size_t displayWidth(std::string_view s) {
    std::size_t w = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++w;
            ++pos;
            continue;
        }
        // Multi-byte sequences add 0, 1 or 2, so a combining accent after a letter leaves the
        // width at 1.
        w += static_cast<std::size_t>(displayWidth(nextCodePoint(s, pos)));
    }
    return w;
}

} // namespace darvick::transfer
