#pragma once
// UTF-8 decoding and encoding, for every layer: names on disk may hold any bytes, so a decoder says
// which bytes were not UTF-8 and each caller decides how they read.

#include <cstddef>
#include <string>
#include <string_view>

namespace darvick {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at text[pos] into cp and advances pos. False for an invalid or truncated
// sequence (overlong forms and surrogates included): pos then advances one byte and cp is unchanged.
bool decodeCodePoint(std::string_view text, std::size_t& pos, char32_t& cp);

// As decodeCodePoint, with U+FFFD for what is not UTF-8.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

void appendUtf8(std::string& out, char32_t cp);

} // namespace darvick
