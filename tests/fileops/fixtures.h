#pragma once
// Small files the file-operation tests need: a JPEG with a chosen EXIF shooting date, time-zone scope.

#include <cstdlib>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <optional>
#include <string>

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

} // namespace darvick::test
