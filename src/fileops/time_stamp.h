#pragma once
// File time stamps: writing them (SetFileTimeStamp) and taking a modification time from an image's
// EXIF shooting date (ChkShootStamp). Local date-times go through the time-zone rules in force on that
// date, so a stamp on the other side of a daylight-saving change is not shifted by an hour.

#include "platform/date_time.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A file's three stamps in the writer's order.
struct FileStamps {
    FileTime created, modified, accessed;
};

// What the file property dialog asks for one file: the kinds checked, with their new values (the
// common time sets all three), and whether the modification time is to follow the image's shooting
// date where that date is earlier.
struct StampRequest {
    std::optional<FileTime> created, modified, accessed;
    bool fromShootingDate = false;
};

struct StampOutcome {
    enum class Result {
        Changed,    // the stamps asked for were written
        Unchanged,  // nothing was asked that could be applied (only the shooting date, and none used)
        ReadFailed, // the file's own stamps could not be read; nothing written
        WriteFailed // the system refused the write; the file keeps its stamps
    };
    Result result = Result::Changed;
    int error = 0; // errno of the failed read or write
    // The shooting date was asked for and none could be read (no image, no date, or an unreadable one).
    bool shotMissing = false;
    // A shooting date was read but the file was modified before it, so modification stays as it was.
    bool shotNotLater = false;
    bool failed() const { return result == Result::ReadFailed || result == Result::WriteFailed; }
};

// Applies request to path over its stamps old (the unchecked kinds keep theirs); the creation stamp is
// only ever written where the system can set it.
StampOutcome applyStamps(const std::string& path, const FileStamps& old, const StampRequest& request);

// The same, reading the file's stamps first (a batch, where each file keeps its own unchecked kinds).
StampOutcome applyStamps(const std::string& path, const StampRequest& request);

class StampBatchObserver {
public:
    virtual ~StampBatchObserver() = default;
    // Before file index (0-based) of count; cheap callers may throttle what they show.
    virtual void fileStarted(std::size_t index, std::size_t count, const std::string& path) {
        (void)index;
        (void)count;
        (void)path;
    }
    // Polled before each file: true ends the batch there; what was done stays.
    virtual bool stopRequested() { return false; }
};

struct StampBatchResult {
    std::size_t handled = 0;     // files applied (whatever came of it)
    std::size_t failed = 0;      // of those, the ones whose write the system refused
    std::size_t shotMissing = 0; // of those, the ones whose shooting date was asked for and not read
    bool stopped = false;        // the observer asked to stop before the last file
    std::string firstFailed;     // the first refused file and the system's reason
    int firstError = 0;
    // A file whose own stamps could not be read ends the batch there, as it ends the command when the
    // dialog is filled with it; it is not counted as handled.
    std::string unreadable;
    int unreadableError = 0;
};

// Applies request to every file of paths in turn, each over its own stamps. Failed writes are counted
// and the batch goes on.
StampBatchResult applyStampBatch(const std::vector<std::string>& paths, const StampRequest& request,
                                 StampBatchObserver& observer);

} // namespace darvick::fileops
