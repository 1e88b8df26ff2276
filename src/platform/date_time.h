#pragma once
// Date-time text as every list, export and sheet writes it: short date "yyyy/MM/dd", a blank and the
// long time "H:mm:ss", the time left out at exactly midnight. Local time follows the time-zone rules in
// force at that date, both ways. One formatter and one parser, shared by writers and readers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace darvick {

// A point in time as the file system keeps it: seconds and nanoseconds since the Unix epoch (UTC).
struct FileTime {
    std::int64_t sec = 0;
    std::int32_t nsec = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

FileTime currentTime();

struct LocalDateTime {
    int year, month, day, hour, minute, second;
};

// Broken-down local time; thread-safe and cached per hour, since a million stamps are formatted in a row.
LocalDateTime toLocal(std::int64_t sec);

// "2024/03/05 9:07:02", or "2024/03/05" at exactly 00:00:00.000.
std::string formatDateTime(FileTime t);
void appendDateTime(std::string& out, FileTime t);

// "2024/03/05" alone (the date line of a sheet).
std::string formatDate(FileTime t);

// Reads what formatDateTime writes (also "yyyy/M/d" and "H:mm" forms); nullopt for anything else.
// The local time is converted with the rules in force on that date.
std::optional<FileTime> parseDateTime(std::string_view text);

// Seconds since the epoch for a local date-time, with the rules in force on that date.
std::int64_t fromLocal(const LocalDateTime& local);

} // namespace darvick
