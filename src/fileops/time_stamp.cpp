/*
 * Writes file stamps through utimensat, reads an image's EXIF shooting date through Exiv2, and
 * applies a stamp request to one file or to a list of files. applyStampBatch calls the reading
 * applyStamps for each file, which fetches that file's stamps and hands them to the merging
 * applyStamps. That one lays the requested kinds and any usable shooting date over the old stamps
 * and writes once through SetFileTimeStamp. Failures travel as errno values, which applyStamps
 * clears before its calls and replaces with a fallback when the failing call left errno at zero.
 */
#include "fileops/time_stamp.h"

#include "platform/dir_listing.h"

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace darvick::fileops {

// The creation stamp is accepted and ignored, in line with kCreationTimeSettable.
bool SetFileTimeStamp(std::string_view AFileName, FileTime /*CDateTime*/, FileTime MDateTime,
                      FileTime ADateTime) {
    std::string name(AFileName);
    // The size test keeps a lone separator, so "/" itself can still be written.
    if (name.size() > 1 && name.back() == '/')
        name.pop_back();
    // Set by hand so a caller reading errno has a reason even though no system call was made.
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    // utimensat takes the access time first and the modification time second, the reverse of this
    // function's arguments.
    const timespec times[2] = {{static_cast<time_t>(ADateTime.sec), ADateTime.nsec},
                               {static_cast<time_t>(MDateTime.sec), MDateTime.nsec}};
    // Flags 0 make a symbolic link be followed, and a relative name is resolved from the working
    // folder.
    return utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
}

FileTime localStamp(int year, int month, int day, int hour, int minute, int second, int msec) {
    LocalDateTime l{year, month, day, hour, minute, second};
    // Milliseconds become nanoseconds: 250 ms gives 250000000.
    return {fromLocal(l), static_cast<std::int32_t>(msec) * 1000000};
}

bool isShootImageName(std::string_view name) {
    // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole name is
    // used. The dot is then sought only in the last name, so a dot in a folder's name never
    // counts.
    std::string_view last = name.substr(name.find_last_of('/') + 1);
    auto dot = last.find_last_of('.');
    if (dot == std::string_view::npos)
        return false;
    std::string ext;
    for (char c : last.substr(dot + 1))
        ext.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    // This tests containment, not equality: "apng" and "jpgx" match too. A name ending in a dot
    // has an empty extension and fails.
    for (std::string_view kind : {"png", "jpg", "jpeg", "bmp", "gif"})
        if (ext.find(kind) != std::string::npos)
            return true;
    return false;
}

namespace {

// The tag's text, or "" when the file has none of type ASCII (or can't be read as an image at all).
std::string shootingText(const std::string& path) {
    // Only a regular file can hold a picture; the library would wait forever on a named pipe.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    try {
        // The library reports every damaged file it meets on stderr; the user learns nothing from that.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        auto image = Exiv2::ImageFactory::open(path);
        // A null handle is treated like an unreadable file.
        if (!image.get())
            return {};
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        // Only a non-empty value of ASCII type is taken; any other type counts as no date.
        if (it == exif.end() || it->size() == 0 || it->typeId() != Exiv2::asciiString)
            return {};
        std::string text = it->toString();
        // The value is cut at its first NUL, so a stored terminator does not reach the date
        // parser.
        if (auto nul = text.find('\0'); nul != std::string::npos)
            text.resize(nul);
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

ShootCheck ChkShootStamp(const std::string& AFileName) {
    ShootCheck out;
    auto attrs = attributes(AFileName);
    if (!attrs) {
        // errno from the failed read, or ENOENT when the read left errno at zero.
        out.error = errno ? errno : ENOENT;
        return out;
    }
    std::string text = shootingText(AFileName);
    // Counted in characters, as the camera wrote them: "YYYY:MM:DD hh:mm:ss".
    if (text.size() < 10)
        return out;
    // Turning the colons after year and month into slashes makes "YYYY:MM:DD hh:mm:ss" read as
    // "YYYY/MM/DD hh:mm:ss" for parseDateTime; a text it rejects leaves shot empty.
    text[4] = '/';
    text[7] = '/';
    out.shot = parseDateTime(text);
    if (out.shot) {
        const FileTime m = attrs->modified;
        // Compared to the nanosecond; equal times are not later, so such a file keeps its
        // modification time.
        out.later = m.sec > out.shot->sec || (m.sec == out.shot->sec && m.nsec > out.shot->nsec);
    }
    return out;
}

StampOutcome applyStamps(const std::string& path, const FileStamps& old, const StampRequest& request) {
    StampOutcome out;
    FileStamps now = old;
    bool asked = false;
    // Because kCreationTimeSettable is false, a request for the creation time alone sets nothing
    // and ends as Unchanged.
    if (request.created && kCreationTimeSettable) {
        now.created = *request.created;
        asked = true;
    }
    if (request.modified) {
        now.modified = *request.modified;
        asked = true;
    }
    if (request.accessed) {
        now.accessed = *request.accessed;
        asked = true;
    }
    // The shooting date is weighed after the explicit kinds, so when it applies it replaces a
    // modification time asked for in the same request.
    if (request.fromShootingDate) {
        // A name without one of the image extensions is never opened and counts as no shooting
        // date; for an image whose attributes can't be read, the apply ends with nothing written.
        if (!isShootImageName(path)) {
            out.shotMissing = true;
        } else {
            ShootCheck check = ChkShootStamp(path);
            if (check.error) {
                out.result = StampOutcome::Result::ReadFailed;
                out.error = check.error;
                return out;
            }
            if (!check.shot) {
                out.shotMissing = true;
            } else if (check.later) {
                now.modified = *check.shot;
                asked = true;
            } else {
                out.shotNotLater = true;
            }
        }
    }
    // Nothing to write: the file is not touched at all, so its access time stays too.
    if (!asked) {
        out.result = StampOutcome::Result::Unchanged;
        return out;
    }
    // Cleared so that EIO stands in when the write fails without setting errno.
    errno = 0;
    if (!SetFileTimeStamp(path, now.created, now.modified, now.accessed)) {
        out.result = StampOutcome::Result::WriteFailed;
        out.error = errno ? errno : EIO;
    }
    return out;
}

StampOutcome applyStamps(const std::string& path, const StampRequest& request) {
    // Cleared first so ENOENT is the fallback only when the read set no errno; the unchecked kinds
    // keep the stamps read here.
    errno = 0;
    auto attrs = attributes(path);
    if (!attrs) {
        StampOutcome out;
        out.result = StampOutcome::Result::ReadFailed;
        out.error = errno ? errno : ENOENT;
        return out;
    }
    return applyStamps(path, FileStamps{attrs->created, attrs->modified, attrs->accessed}, request);
}

StampBatchResult applyStampBatch(const std::vector<std::string>& paths, const StampRequest& request,
                                 StampBatchObserver& observer) {
    StampBatchResult r;
    // Files are taken in order with the stop check before each one, so a stop leaves the files
    // before it applied.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (observer.stopRequested()) {
            r.stopped = true;
            break;
        }
        observer.fileStarted(i, paths.size(), paths[i]);
        const StampOutcome out = applyStamps(paths[i], request);
        // An unreadable file ends the batch and is not counted as handled; Unchanged and
        // WriteFailed files both count.
        if (out.result == StampOutcome::Result::ReadFailed) {
            r.unreadable = paths[i];
            r.unreadableError = out.error;
            break;
        }
        ++r.handled;
        if (out.shotMissing)
            ++r.shotMissing;
        if (out.result == StampOutcome::Result::WriteFailed) {
            // The post-increment tests the count before this failure, so only the first refused
            // file's path and errno are kept; later ones are only counted.
            if (r.failed++ == 0) {
                r.firstFailed = paths[i];
                r.firstError = out.error;
            }
        }
    }
    return r;
}

} // namespace darvick::fileops
