/*
 * Tests the time-stamp helpers: writing and reading back file times across daylight-saving
 * changes, recognising image names and reading their EXIF shooting date, applying a stamp request
 * to one file, and applying it over a batch. Each test makes files in a TempTree, sets known times
 * with SetFileTimeStamp, then reads them back through attributes() and compares them with
 * localStamp values. Tests whose results depend on the zone's offset pin it with ZoneScope first.
 * The batch test's permission part needs root and is skipped otherwise.
 */
#include "fileops/time_stamp.h"

#include "fixtures.h"
#include "platform/dir_listing.h"
#include "support/temp_tree.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::TempTree;
using darvick::test::ZoneScope;

namespace {

// Only the whole seconds are converted, so the milliseconds of a stamp never reach the fields that
// sameFields compares.
LocalDateTime fields(FileTime t) {
    return toLocal(t.sec);
}

// Compares the six date and clock fields one by one; any other member of LocalDateTime is left out
// of the comparison.
bool sameFields(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

} // namespace

// A stamp set on one side of a daylight-saving change must read back as the same wall-clock time on
// the other side too: the offset is the one of the stamp's own date, not today's.
TEST(SetFileTimeStamp, RoundTripsLocalTimesInBothDaylightSavingHalves) {
    // Pins the local zone for the whole test, so localStamp and toLocal use this zone's winter and
    // summer offsets whatever the machine's own zone is.
    ZoneScope zone("Europe/Berlin");
    TempTree t;
    std::string f = t.file("a.txt", "x");
    struct Case {
        LocalDateTime modified, accessed;
        // Added to both stamps of a case, so the round trip must also keep the sub-second part.
        int msec;
    } cases[] = {
        {{2024, 1, 15, 12, 0, 0}, {2024, 7, 1, 8, 30, 15}, 250},
        {{2024, 7, 1, 23, 59, 59}, {2023, 12, 31, 0, 0, 0}, 999},
        {{2024, 3, 31, 3, 0, 0}, {2024, 10, 27, 1, 59, 59}, 0}, // the hours around both changes
    };
    for (const auto& c : cases) {
        const auto& m = c.modified;
        const auto& a = c.accessed;
        // Each stamp is built from its own date, so in the first case mt uses the winter offset
        // and at the summer one.
        FileTime mt = localStamp(m.year, m.month, m.day, m.hour, m.minute, m.second, c.msec);
        FileTime at = localStamp(a.year, a.month, a.day, a.hour, a.minute, a.second, c.msec);
        // The first time argument is the current time; only the modified and accessed times are
        // checked below.
        ASSERT_TRUE(SetFileTimeStamp(f, currentTime(), mt, at));
        auto read = attributes(f);
        ASSERT_TRUE(read);
        // Exact equality includes the milliseconds, e.g. 999 in the second case.
        EXPECT_EQ(read->modified, mt);
        EXPECT_EQ(read->accessed, at);
        EXPECT_TRUE(sameFields(fields(read->modified), m)) << m.month << "/" << m.day;
        EXPECT_TRUE(sameFields(fields(read->accessed), a)) << a.month << "/" << a.day;
    }
    // Winter noon is 11:00 UTC and summer noon 10:00 UTC in this zone.
    EXPECT_EQ(localStamp(2024, 1, 15, 12, 0, 0).sec % 86400, 11 * 3600);
    // 2024-07-15 12:00 minus the two-hour summer offset is 10:00 UTC, and sec % 86400 is the
    // seconds since UTC midnight, 36000.
    EXPECT_EQ(localStamp(2024, 7, 15, 12, 0, 0).sec % 86400, 10 * 3600);
}

TEST(SetFileTimeStamp, TakesFoldersWithATrailingSeparatorAndFailsQuietlyOnMissingItems) {
    TempTree t;
    std::string dir = t.folder("sub");
    FileTime when = localStamp(2020, 2, 29, 9, 7, 2);
    // The folder is given with a trailing separator, and attributes() on the bare path shows the
    // stamp landed.
    EXPECT_TRUE(SetFileTimeStamp(dir + "/", when, when, when));
    EXPECT_EQ(attributes(dir)->modified, when);
    // A missing file and an empty path both give false instead of throwing.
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
    // Only the last component's final suffix counts: "a.old.Jpg" is an image, "a.jpg/b" and a bare
    // "jpg" are not, and tif or tiff are never images.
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
        // With no EXIF text the helper writes an image that has no date, as the "none.jpg" case
        // expects.
        darvick::test::makeJpeg(path, c.exif);
        // All three times are set to the case's modification time, so the later flag compares
        // against a known value.
        ASSERT_TRUE(SetFileTimeStamp(path, c.modified, c.modified, c.modified));
        // later is true only when the modification time is strictly after the shot: equal times
        // give false. A date without a clock part gives midnight; a too-short or blank field gives
        // no date but still error 0.
        ShootCheck got = ChkShootStamp(path);
        EXPECT_EQ(got.error, 0) << c.name;
        EXPECT_EQ(got.shot, c.expectShot) << c.name;
        EXPECT_EQ(got.later, c.expectLater) << c.name;
    }
}

TEST(ShootStamp, NonImagesHaveNoDateAndMissingFilesReportTheirError) {
    TempTree t;
    std::string text = t.file("photo.jpg", "not an image at all");
    // Text under a .jpg name gives no date and no error; only a missing file reports a nonzero
    // error.
    ShootCheck got = ChkShootStamp(text);
    EXPECT_EQ(got.error, 0);
    EXPECT_FALSE(got.shot);
    EXPECT_FALSE(got.later);
    EXPECT_NE(ChkShootStamp(t.path("gone.jpg")).error, 0);
}

namespace {

FileTime modifiedOf(const std::string& path) {
    // Dereferences without a check; used only on files that exist.
    return attributes(path)->modified;
}

} // namespace

TEST(ApplyStamps, SaysWhatCameOfEachRequest) {
    TempTree t;
    const FileTime old = localStamp(2024, 1, 10, 8, 0, 0);
    const FileTime picked = localStamp(2024, 4, 1, 9, 30, 0);
    const FileTime shot = localStamp(2023, 4, 1, 12, 34, 56);
    std::string photo = t.path("photo.jpg");
    darvick::test::makeJpeg(photo, "2023:04:01 12:34:56");
    std::string early = t.path("early.jpg");
    darvick::test::makeJpeg(early, "2023:04:01 12:34:56");
    std::string blank = t.path("blank.jpg");
    darvick::test::makeJpeg(blank, std::nullopt);
    std::string text = t.file("notes.txt", "x");

    using Result = StampOutcome::Result;
    StampRequest shotOnly;
    shotOnly.fromShootingDate = true;
    // A copy, so both requests ask for the shooting date and only the second also carries a picked
    // time.
    StampRequest modifiedAndShot = shotOnly;
    modifiedAndShot.modified = picked;
    struct Case {
        const char* what;
        std::string path;
        FileTime before;
        StampRequest request;
        Result result;
        bool shotMissing, shotNotLater;
        FileTime after;
    } cases[] = {
        {"shooting date taken", photo, old, shotOnly, Result::Changed, false, false, shot},
        {"modified before the shot", early, localStamp(2022, 1, 1, 0, 0, 0), shotOnly, Result::Unchanged,
         false, true, localStamp(2022, 1, 1, 0, 0, 0)},
        {"image without a date", blank, old, shotOnly, Result::Unchanged, true, false, old},
        {"no image at all", text, old, shotOnly, Result::Unchanged, true, false, old},
        {"picked time, no date to follow", blank, old, modifiedAndShot, Result::Changed, true, false, picked},
    };
    // The shooting date replaces the modification time only when that time is later than the shot:
    // 2024 after 2023 changes the file, 2022 leaves it. A picked time is still written when no
    // date can be read.
    for (const Case& c : cases) {
        // Resets all three times before each case; blank.jpg is used twice, so the last case must
        // not see the first one's outcome.
        ASSERT_TRUE(SetFileTimeStamp(c.path, c.before, c.before, c.before));
        StampOutcome out = applyStamps(c.path, c.request);
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_EQ(out.shotMissing, c.shotMissing) << c.what;
        EXPECT_EQ(out.shotNotLater, c.shotNotLater) << c.what;
        EXPECT_EQ(modifiedOf(c.path), c.after) << c.what;
    }

    // Gone since its stamps were read: the write fails with the system's reason.
    StampRequest modifiedOnly;
    modifiedOnly.modified = picked;
    // This overload is given stamps that were already read, so the missing file gets as far as the
    // write and fails there with ENOENT; the two-argument call reads first and fails earlier, with
    // ReadFailed.
    StampOutcome gone = applyStamps(t.path("gone.txt"), FileStamps{old, old, old}, modifiedOnly);
    EXPECT_EQ(gone.result, Result::WriteFailed);
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_EQ(applyStamps(t.path("gone.txt"), modifiedOnly).result, Result::ReadFailed);
}

// Only a file's owner may set its times: a batch over a shared folder counts each refusal, keeps the
// first one's reason and goes on; a stop ends it before the next file.
TEST(ApplyStampBatch, CountsRefusedFilesAndGoesOn) {
    TempTree t;
    darvick::test::openFolders({t.path()});
    const FileTime old = localStamp(2020, 1, 2, 3, 4, 5);
    const FileTime picked = localStamp(2024, 4, 1, 9, 30, 0);
    std::vector<std::string> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        files.push_back(t.file(name, "x"));
        ASSERT_TRUE(SetFileTimeStamp(files.back(), old, old, old));
    }
    StampRequest request;
    request.modified = picked;

    // Counts fileStarted calls and asks to stop once the count reaches files; with 1, the first
    // file is handled and the batch ends before the second.
    struct StopAfter : StampBatchObserver {
        std::size_t files;
        std::size_t seen = 0;
        explicit StopAfter(std::size_t n) : files(n) {}
        void fileStarted(std::size_t, std::size_t, const std::string&) override { ++seen; }
        bool stopRequested() override { return seen >= files; }
    };
    StopAfter one(1);
    StampBatchResult stopped = applyStampBatch(files, request, one);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.handled, 1u);
    // The second file still has its old time, so the stop came before it was touched.
    EXPECT_EQ(modifiedOf(files[1]), old);

    // Changing owners and acting as another user need root; without it the rest of the test is
    // skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can meet the file system as another user";
    // b.txt belongs to someone else.
    for (const std::string& f : {files[0], files[2]})
        ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
    // Owners of the first and third files were changed while b.txt kept its own, so under this
    // user only b.txt's time is refused.
    darvick::test::ActingAsNobody nobody;
    ASSERT_TRUE(nobody.active());
    StopAfter never(99);
    // 99 is more files than the batch has, so the observer never asks to stop.
    StampBatchResult r = applyStampBatch(files, request, never);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.handled, 3u);
    // A refusal is counted and the batch goes on; the first refused path and its errno are kept.
    EXPECT_EQ(r.failed, 1u);
    EXPECT_EQ(r.firstFailed, files[1]);
    EXPECT_EQ(r.firstError, EPERM);
    EXPECT_EQ(modifiedOf(files[0]), picked);
    EXPECT_EQ(modifiedOf(files[1]), old);
    EXPECT_EQ(modifiedOf(files[2]), picked);

    // A file whose own stamps can't be read ends the batch there.
    std::vector<std::string> withGone = {files[0], t.path("gone.txt"), files[2]};
    // The file whose stamps can't be read ends the batch: only the first file counts as handled,
    // and the third keeps its time from the run above.
    StampBatchResult ended = applyStampBatch(withGone, request, never);
    EXPECT_EQ(ended.handled, 1u);
    EXPECT_EQ(ended.unreadable, t.path("gone.txt"));
    EXPECT_EQ(ended.unreadableError, ENOENT);
}
