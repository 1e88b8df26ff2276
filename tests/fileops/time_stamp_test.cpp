#include "fileops/time_stamp.h"

#include "fixtures.h"
#include "platform/dir_listing.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::TempTree;
using darvick::test::ZoneScope;

namespace {

LocalDateTime fields(FileTime t) {
    return toLocal(t.sec);
}

bool sameFields(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

} // namespace

// A stamp set on one side of a daylight-saving change must read back as the same wall-clock time on
// the other side too: the offset is the one of the stamp's own date, not today's.
TEST(SetFileTimeStamp, RoundTripsLocalTimesInBothDaylightSavingHalves) {
    ZoneScope zone("Europe/Berlin");
    TempTree t;
    std::string f = t.file("a.txt", "x");
    struct Case {
        LocalDateTime modified, accessed;
        int msec;
    } cases[] = {
        {{2024, 1, 15, 12, 0, 0}, {2024, 7, 1, 8, 30, 15}, 250},
        {{2024, 7, 1, 23, 59, 59}, {2023, 12, 31, 0, 0, 0}, 999},
        {{2024, 3, 31, 3, 0, 0}, {2024, 10, 27, 1, 59, 59}, 0}, // the hours around both changes
    };
    for (const auto& c : cases) {
        const auto& m = c.modified;
        const auto& a = c.accessed;
        FileTime mt = localStamp(m.year, m.month, m.day, m.hour, m.minute, m.second, c.msec);
        FileTime at = localStamp(a.year, a.month, a.day, a.hour, a.minute, a.second, c.msec);
        ASSERT_TRUE(SetFileTimeStamp(f, currentTime(), mt, at));
        auto read = attributes(f);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->modified, mt);
        EXPECT_EQ(read->accessed, at);
        EXPECT_TRUE(sameFields(fields(read->modified), m)) << m.month << "/" << m.day;
        EXPECT_TRUE(sameFields(fields(read->accessed), a)) << a.month << "/" << a.day;
    }
    // Winter noon is 11:00 UTC and summer noon 10:00 UTC in this zone.
    EXPECT_EQ(localStamp(2024, 1, 15, 12, 0, 0).sec % 86400, 11 * 3600);
    EXPECT_EQ(localStamp(2024, 7, 15, 12, 0, 0).sec % 86400, 10 * 3600);
}

TEST(SetFileTimeStamp, TakesFoldersWithATrailingSeparatorAndFailsQuietlyOnMissingItems) {
    TempTree t;
    std::string dir = t.folder("sub");
    FileTime when = localStamp(2020, 2, 29, 9, 7, 2);
    EXPECT_TRUE(SetFileTimeStamp(dir + "/", when, when, when));
    EXPECT_EQ(attributes(dir)->modified, when);
    EXPECT_FALSE(SetFileTimeStamp(t.path("missing.txt"), when, when, when));
    EXPECT_FALSE(SetFileTimeStamp("", when, when, when));
}

TEST(ShootStamp, ImageExtensionsAreRecognisedIgnoringCase) {
    struct Case {
        const char* name;
        bool image;
    } cases[] = {
        {"/p/a.jpg", true}, {"/p/a.JPG", true},    {"/p/a.Jpeg", true}, {"/p/a.png", true},
        {"/p/a.BMP", true}, {"/p/a.gif", true},    {"/p/a.tif", false}, {"/p/a.tiff", false},
        {"/p/jpg", false},  {"/p/a.jpg/b", false}, {"/p/a.txt", false}, {"/p/a.old.Jpg", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isShootImageName(c.name), c.image) << c.name;
}

TEST(ShootStamp, ReadsTheExifDateAndComparesItWithTheModificationTime) {
    ZoneScope zone("Europe/Berlin");
    TempTree t;
    const FileTime shot = localStamp(2023, 4, 1, 12, 34, 56);
    struct Case {
        const char* name;
        std::optional<std::string> exif;
        FileTime modified;
        std::optional<FileTime> expectShot;
        bool expectLater;
    } cases[] = {
        {"later.jpg", "2023:04:01 12:34:56", localStamp(2024, 1, 10, 8, 0, 0), shot, true},
        {"upper.JPG", "2023:04:01 12:34:56", localStamp(2024, 1, 10, 8, 0, 0), shot, true},
        {"earlier.jpg", "2023:04:01 12:34:56", localStamp(2022, 5, 5, 5, 5, 5), shot, false},
        {"same.jpg", "2023:04:01 12:34:56", shot, shot, false},
        {"dateonly.jpg", "2023:04:01", localStamp(2024, 1, 10, 8, 0, 0), localStamp(2023, 4, 1, 0, 0, 0),
         true},
        {"short.jpg", "2023:04", localStamp(2024, 1, 10, 8, 0, 0), std::nullopt, false},
        {"blank.jpg", "    :  :     :  :  ", localStamp(2024, 1, 10, 8, 0, 0), std::nullopt, false},
        {"none.jpg", std::nullopt, localStamp(2024, 1, 10, 8, 0, 0), std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::string path = t.path(c.name);
        darvick::test::makeJpeg(path, c.exif);
        ASSERT_TRUE(SetFileTimeStamp(path, c.modified, c.modified, c.modified));
        ShootCheck got = ChkShootStamp(path);
        EXPECT_EQ(got.error, 0) << c.name;
        EXPECT_EQ(got.shot, c.expectShot) << c.name;
        EXPECT_EQ(got.later, c.expectLater) << c.name;
    }
}

TEST(ShootStamp, NonImagesHaveNoDateAndMissingFilesReportTheirError) {
    TempTree t;
    std::string text = t.file("photo.jpg", "not an image at all");
    ShootCheck got = ChkShootStamp(text);
    EXPECT_EQ(got.error, 0);
    EXPECT_FALSE(got.shot);
    EXPECT_FALSE(got.later);
    EXPECT_NE(ChkShootStamp(t.path("gone.jpg")).error, 0);
}
