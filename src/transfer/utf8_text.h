#pragma once
// UTF-8 walking for the sheet texts: code points with invalid bytes read as U+FFFD, and the display
// width a sheet font gives them.

#include <cstddef>
#include <string>
#include <string_view>

namespace darvick::transfer {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at text[pos] and advances pos; an invalid or truncated sequence yields
// U+FFFD and advances one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

void appendUtf8(std::string& out, char32_t cp);

bool isValidUtf8(std::string_view text);

// text with every invalid byte replaced by U+FFFD (text itself when it is valid).
std::string validUtf8(std::string_view text);

// Wide characters (East Asian wide and full-width, and the box-drawing marks a Japanese font draws
// full-width) count 2, combining marks 0, everything else 1.
int displayWidth(char32_t cp);
std::size_t displayWidth(std::string_view text);

} // namespace darvick::transfer
