#pragma once
// Date-time texts for long runs of stamps (a dated walk, a list export, a workbook's date cells), where
// the same second comes back again and again: each distinct second is turned into local time once and
// its text is kept, so a million stamps cost a million copies rather than a million zone look-ups.

#include "platform/date_time.h"

#include <array>
#include <cstdint>
#include <string>

namespace darvick {

// Writes what appendDateTime writes. Not shared between threads: each keeps its own (appendDateTime
// keeps one per thread). Follows a change of the TZ variable at the next stamp.
class DateTextCache {
public:
    void append(std::string& out, FileTime t);

private:
    struct Slot {
        std::int64_t sec = 0;
        bool used = false;
        bool midnight = false;       // 00:00:00 local: the text is the date alone unless nsec says otherwise
        std::uint8_t dateLength = 0; // "yyyy/MM/dd"
        std::uint8_t length = 0;     // with " H:mm:ss"
        char text[30] = {};
    };
    // Direct-mapped by second: a miss costs one conversion, never a search.
    std::array<Slot, 512> slots_{};
    const char* tz_ = nullptr;
    bool tzKnown_ = false;
};

} // namespace darvick
