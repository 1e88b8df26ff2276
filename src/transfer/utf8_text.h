#pragma once
// UTF-8 walking for the sheet texts: code points with invalid bytes read as U+FFFD, and the display
// width a sheet font gives them.

#include "platform/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace darvick::transfer {

using darvick::appendUtf8;
using darvick::kReplacementChar;
using darvick::nextCodePoint;

bool isValidUtf8(std::string_view text);

// text with every invalid byte replaced by U+FFFD (text itself when it is valid).
std::string validUtf8(std::string_view text);

// Wide characters (East Asian wide and full-width, and the box-drawing marks a Japanese font draws
// full-width) count 2, combining marks 0, everything else 1.
int displayWidth(char32_t cp);
std::size_t displayWidth(std::string_view text);

} // namespace darvick::transfer
