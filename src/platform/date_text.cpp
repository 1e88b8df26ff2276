/*
 * Formats a stamp as local date and time into a caller's string through a table of 512 slots, each
 * holding one second's finished text: a hit copies bytes, a miss calls toLocal once and refills
 * the slot.
 */
#include "platform/date_text.h"

#include <charconv>
#include <cstdlib>

namespace darvick {
namespace {

// Writes value's decimal digits, zero-padded on the left to width, and returns the position past
// them, adding no terminator; 7 at width 2 gives "07", 13 at width 1 stays "13".
char* putNumber(char* at, int value, int width) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    for (int pad = width - static_cast<int>(res.ptr - buf); pad > 0; --pad)
        *at++ = '0';
    for (const char* p = buf; p != res.ptr; ++p)
        *at++ = *p;
    return at;
}

} // namespace

void DateTextCache::append(std::string& out, FileTime t) {
    // A test (or a user's setting) may change the zone between two stamps of the same second.
    const char* tz = std::getenv("TZ");
    if (!tzKnown_ || tz != tz_) {
        slots_.fill(Slot{});
        tz_ = tz;
        tzKnown_ = true;
    }
    Slot& s = slots_[static_cast<std::uint64_t>(t.sec) % slots_.size()];
    if (!s.used || s.sec != t.sec) {
        const LocalDateTime l = toLocal(t.sec);
        char* at = s.text;
        at = putNumber(at, l.year, 4);
        *at++ = '/';
        at = putNumber(at, l.month, 2);
        *at++ = '/';
        at = putNumber(at, l.day, 2);
        s.dateLength = static_cast<std::uint8_t>(at - s.text);
        *at++ = ' ';
        at = putNumber(at, l.hour, 1);
        *at++ = ':';
        at = putNumber(at, l.minute, 2);
        *at++ = ':';
        at = putNumber(at, l.second, 2);
        s.length = static_cast<std::uint8_t>(at - s.text);
        s.midnight = l.hour == 0 && l.minute == 0 && l.second == 0;
        s.sec = t.sec;
        s.used = true;
    }
    // Under one millisecond past local midnight, only the date part is copied.
    out.append(s.text, s.midnight && t.nsec < 1000000 ? s.dateLength : s.length);
}

} // namespace darvick
