#pragma once
// Small files the file-operation tests need: a JPEG with a chosen EXIF shooting date, time-zone scope.

#include <cstdlib>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/fsuid.h>
#include <unistd.h>

namespace darvick::test {

// A blank JPEG made by the image library, with Exif.Photo.DateTimeOriginal set to dateText when given.
inline void makeJpeg(const std::string& path, std::optional<std::string> dateText) {
    auto image = Exiv2::ImageFactory::create(Exiv2::ImageType::jpeg, path);
    if (dateText) {
        Exiv2::ExifData exif;
        exif["Exif.Photo.DateTimeOriginal"] = *dateText;
        image->setExifData(exif);
    }
    image->writeMetadata();
}

// Runs a test in one time zone and puts the old one back afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> old_;
};

// While it lives, this thread (and every thread it starts) meets the file system as the user nobody, so
// the times of a file the tests made as root can't be set: what a shared folder does to everyone but a
// file's owner. Only root can take another file-system identity; active() is false elsewhere. Files must
// lie in folders everyone may search (openFolders).
class ActingAsNobody {
public:
    ActingAsNobody() {
        if (geteuid() != 0)
            return;
        setfsgid(65534);
        setfsuid(65534);
        active_ = setfsuid(static_cast<uid_t>(-1)) == 65534;
    }
    ~ActingAsNobody() {
        setfsuid(0);
        setfsgid(0);
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// Lets everyone list and search each folder given (a temporary folder is its owner's alone).
inline void openFolders(std::initializer_list<std::string> folders) {
    namespace fs = std::filesystem;
    for (const std::string& f : folders)
        fs::permissions(f,
                        fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec,
                        fs::perm_options::add);
}

} // namespace darvick::test
