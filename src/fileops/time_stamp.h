#pragma once
// File time stamps: writing them (SetFileTimeStamp) and taking a modification time from an image's
// EXIF shooting date (ChkShootStamp). Local date-times go through the time-zone rules in force on that
// date, so a stamp on the other side of a daylight-saving change is not shifted by an hour.

#include "platform/date_time.h"

#include <optional>
#include <string>
#include <string_view>

namespace darvick::fileops {

// Linux keeps a birth time where the file system has one but offers no call to change it, so the
// creation stamp is accepted for the shape of the call and then left alone.
inline constexpr bool kCreationTimeSettable = false;

// Writes the modification and access time of a file or folder (a link is followed). One trailing
// separator is dropped. False with errno set when the item can't be changed; callers that follow the
// quiet rule simply ignore it.
bool SetFileTimeStamp(std::string_view AFileName, FileTime CDateTime, FileTime MDateTime, FileTime ADateTime);

// A local calendar date and time of day (to the millisecond) as a file time, with the rules in force
// on that date (a time inside a skipped hour is moved on as mktime normalises it).
FileTime localStamp(int year, int month, int day, int hour, int minute, int second, int msec = 0);

// True when the extension of name contains, ignoring case, one of png, jpg, jpeg, bmp, gif: the files
// whose shooting date is looked for.
bool isShootImageName(std::string_view name);

struct ShootCheck {
    std::optional<FileTime> shot; // the EXIF DateTimeOriginal, when the file has a readable one
    bool later = false;           // the file's modification time lies after the shooting date
    int error = 0;                // errno when the file's own attributes can't be read
};

// Reads Exif.Photo.DateTimeOriginal of an image with any format the image library knows (by content).
// Files without it, images that can't be opened and dates that can't be read give no shooting date.
ShootCheck ChkShootStamp(const std::string& AFileName);

} // namespace darvick::fileops
