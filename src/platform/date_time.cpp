/*
 * Converts between Unix seconds and local civil time, and formats and parses the shared date-time
 * text. toLocal takes the zone offset from a per-thread, per-hour cache, shifts the seconds and
 * splits them into a civil date and a time of day. Formatting goes through a per-thread
 * DateTextCache that calls toLocal on a miss. parseDateTime checks fields and ranges, then leaves
 * the zone rules to mktime through fromLocal.
 */
#include "platform/date_time.h"

#include "platform/date_text.h"

#include <charconv>
#include <ctime>
#include <unordered_map>

namespace darvick {
namespace {

// Days since 1970-01-01 to civil date (proleptic Gregorian), after H. Hinnant's public-domain algorithm.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Shifts the day count to start on 0000-03-01, so each leap day ends a year; for day 0
    // (1970-01-01) this gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day
    // 1, month 1 and year 369+1600+1=1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

// Seconds east of UTC in force at that instant, as localtime_r reports them.
long offsetAt(std::int64_t sec) {
    std::time_t t = static_cast<std::time_t>(sec);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The UTC offset is looked up once per hour of time stamps: a zone changes its offset at most once an
// hour, and when the two ends of the hour disagree the hour is not cached.
struct OffsetCache {
    std::unordered_map<std::int64_t, long> byHour;
    const char* tz = nullptr;
    bool tzKnown = false;
};

std::optional<long> cachedOffset(std::int64_t sec) {
    thread_local OffsetCache cache;
    const char* tz = std::getenv("TZ");
    if (!cache.tzKnown || tz != cache.tz) {
        // A test that changes TZ must not see offsets of the old zone.
        cache.byHour.clear();
        cache.tz = tz;
        cache.tzKnown = true;
        tzset();
    }
    // Floor division keeps hours before the epoch whole: sec -1 gives hour -1, not 0.
    std::int64_t hour = sec >= 0 ? sec / 3600 : (sec - 3599) / 3600;
    auto it = cache.byHour.find(hour);
    if (it != cache.byHour.end())
        return it->second;
    long first = offsetAt(hour * 3600);
    long last = offsetAt(hour * 3600 + 3599);
    // The offset changes within this hour, so the caller looks it up for the exact second instead.
    if (first != last)
        return std::nullopt;
    // Bounds the map's memory by emptying it whole once it passes 200000 hours.
    if (cache.byHour.size() > 200000)
        cache.byHour.clear();
    cache.byHour.emplace(hour, first);
    return first;
}

} // namespace

FileTime currentTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec)};
}

LocalDateTime toLocal(std::int64_t sec) {
    auto offset = cachedOffset(sec);
    long off = offset ? *offset : offsetAt(sec);
    std::int64_t local = sec + off;
    // Floor division again keeps rem in 0..86399: local -1 gives day -1 and rem 86399, which is
    // 23:59:59 on 1969-12-31.
    std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    std::int64_t rem = local - days * 86400;
    LocalDateTime out{};
    civilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rem / 3600);
    out.minute = static_cast<int>(rem / 60 % 60);
    out.second = static_cast<int>(rem % 60);
    return out;
}

void appendDateTime(std::string& out, FileTime t) {
    thread_local DateTextCache cache;
    cache.append(out, t);
}

std::string formatDateTime(FileTime t) {
    std::string out;
    out.reserve(20);
    appendDateTime(out, t);
    return out;
}

std::string formatDate(FileTime t) {
    // With nsec dropped, the first ten bytes are the zero-padded date whether or not a time
    // follows.
    std::string out = formatDateTime({t.sec, 0});
    return out.substr(0, 10);
}

std::int64_t fromLocal(const LocalDateTime& l) {
    std::tm tm{};
    tm.tm_year = l.year - 1900;
    tm.tm_mon = l.month - 1;
    tm.tm_mday = l.day;
    tm.tm_hour = l.hour;
    tm.tm_min = l.minute;
    tm.tm_sec = l.second;
    // -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::optional<FileTime> parseDateTime(std::string_view text) {
    // Takes at most maxDigits digits and moves s past them, so "2024/3/5" reads as well as
    // "2024/03/05"; false when s does not start with a digit.
    auto readInt = [&](std::string_view& s, int& value, size_t maxDigits) {
        size_t n = 0;
        while (n < s.size() && n < maxDigits && s[n] >= '0' && s[n] <= '9')
            ++n;
        if (n == 0)
            return false;
        std::from_chars(s.data(), s.data() + n, value);
        s.remove_prefix(n);
        return true;
    };
    auto expect = [](std::string_view& s, char c) {
        if (s.empty() || s.front() != c)
            return false;
        s.remove_prefix(1);
        return true;
    };
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    LocalDateTime l{};
    if (!readInt(s, l.year, 4) || !expect(s, '/') || !readInt(s, l.month, 2) || !expect(s, '/') ||
        !readInt(s, l.day, 2))
        return std::nullopt;
    // Nothing after the date means midnight; otherwise a blank, an hour and a minute must follow,
    // then optional seconds and nothing else.
    if (!s.empty()) {
        if (!expect(s, ' ') || !readInt(s, l.hour, 2) || !expect(s, ':') || !readInt(s, l.minute, 2))
            return std::nullopt;
        if (!s.empty() && (!expect(s, ':') || !readInt(s, l.second, 2)))
            return std::nullopt;
        if (!s.empty())
            return std::nullopt;
    }
    // February allows 29 here; the leap rule below then rejects 29 February in years such as 2023.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (l.month < 1 || l.month > 12 || l.day < 1 || l.day > kDays[l.month - 1] || l.hour > 23 ||
        l.minute > 59 || l.second > 59)
        return std::nullopt;
    bool leap = (l.year % 4 == 0 && l.year % 100 != 0) || l.year % 400 == 0;
    if (l.month == 2 && l.day == 29 && !leap)
        return std::nullopt;
    return FileTime{fromLocal(l), 0};
}

} // namespace darvick
