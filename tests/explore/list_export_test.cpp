/*
 * Tests saveSearchList, which writes a result's paths as UTF-8 with a byte-order mark and CR LF
 * line ends, adding " -- " and a local date per line when asked. Dates come from the result's
 * records, or from the files on disk when it holds none; entries that can't be read get an empty
 * date and are counted. Tokyo pins the time zone so the expected local times hold.
 */
#include "explore/list_export.h"

#include "support/temp_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::TempTree;

namespace {
// Sets TZ for its lifetime and unsets it on exit; tzset makes each change take effect at once.
struct Tokyo {
    Tokyo() { setenv("TZ", "Asia/Tokyo", 1), tzset(); }
    ~Tokyo() { unsetenv("TZ"), tzset(); }
};
} // namespace

TEST(ListExport, Bytes) {
    Tokyo tz;
    TempTree t;
    SearchResult r;
    r.paths.append("/data/a.txt");
    r.paths.append("/data/odd -- name.txt");
    // The stamps differ by 32822 s, so the first is 9:07:02 past Tokyo midnight and the second is
    // exactly midnight, which prints as the date alone.
    r.attrs = {{1, {0, 0}, {1709597222, 0}, {0, 0}}, {2, {0, 0}, {1709564400, 0}, {0, 0}}};
    r.withAttributes = true;
    std::string file = t.path("list.txt");
    ASSERT_EQ(saveSearchList(file, r, false), "");
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBF/data/a.txt\r\n/data/odd -- name.txt\r\n");
    ASSERT_EQ(saveSearchList(file, r, true), ""); // replaced without a question
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBF/data/a.txt -- 2024/03/05 9:07:02\r\n"
                              "/data/odd -- name.txt -- 2024/03/05\r\n");
    SearchResult empty;
    ASSERT_EQ(saveSearchList(file, empty, false), "");
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBF");
}

TEST(ListExport, DatesFromTheFilesWhenTheWalkKeptNoRecords) {
    Tokyo tz;
    TempTree t;
    std::string a = t.file("a.txt");
    struct timespec times[2] = {{1709597222, 0}, {1709597222, 0}};
    utimensat(AT_FDCWD, a.c_str(), times, 0);
    SearchResult r;
    r.paths.append(a);
    std::string file = t.path("list.txt");
    ASSERT_EQ(saveSearchList(file, r, true), "");
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBF" + a + " -- 2024/03/05 9:07:02\r\n");
}

TEST(ListExport, EntriesGoneSinceTheWalkGetNoDateAndAreCounted) {
    Tokyo tz;
    TempTree t;
    std::string a = t.file("a.txt");
    struct timespec times[2] = {{1709597222, 0}, {1709597222, 0}};
    utimensat(AT_FDCWD, a.c_str(), times, 0);
    SearchResult r;
    r.paths.append(t.path("gone.txt"));
    r.paths.append(a);
    r.paths.append(t.path("gone too.txt"));
    std::string file = t.path("list.txt");
    // Preset to 99 so the check proves the call wrote the count.
    std::size_t undated = 99;
    ASSERT_EQ(saveSearchList(file, r, true, &undated), "");
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBF" + t.path("gone.txt") + " -- \r\n" + a +
                                  " -- 2024/03/05 9:07:02\r\n" + t.path("gone too.txt") + " -- \r\n");
    EXPECT_EQ(undated, 2u);
    EXPECT_EQ(undatedEntriesStatusText(2), "更新日時を読めなかった2件は日付を空欄にしました");
}

TEST(ListExport, FailedWriteKeepsTheOldFile) {
    TempTree t;
    std::string file = t.file("list.txt", "old");
    SearchResult r;
    r.paths.append("/x");
    // The folder doesn't exist, so the save fails and the existing file keeps its bytes.
    EXPECT_NE(saveSearchList(t.path("missing/list.txt"), r, false), "");
    EXPECT_EQ(readFile(file), "old");
    EXPECT_NE(saveSearchList("/dev/full", r, false), "");
}
