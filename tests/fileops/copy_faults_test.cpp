// Level copy and the exports with names that are not UTF-8, level copy onto a disk that fills up, and
// entries that are no regular file.

#include "fileops/level_copy.h"
#include "fileops/time_stamp.h"

#include "explore/walk.h"
#include "grid/grid_export.h"
#include "platform/path_rules.h"
#include "support/temp_tree.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::readFile;
using darvick::test::TempTree;
namespace fs = std::filesystem;

namespace {

using Listing = std::vector<std::string>;

// Everything below folder; files show their size.
Listing listing(const std::string& folder) {
    return darvick::test::treeListing(folder, darvick::test::FileShown::Size);
}

class Errors : public LevelCopyObserver {
public:
    void copyFailed(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

struct Walked {
    SearchResult list;
    Grid grid;
    LevelCopyOptions options;
    std::size_t rootColumn = 0; // the search root's own column
};

Walked walkAndExpand(const std::string& root) {
    Walked w;
    SearchConditions c;
    c.root = root;
    c.condition = SearchCondition::Both;
    c.withAttributes = true;
    WalkObserver quiet;
    w.list = walkTree(c, quiet);
    ExpandOptions o;
    o.layout = ExMode::Tree;
    o.levelCopy = true;
    o.pathField = root;
    o.parentField = paths::parentField(root);
    ExpandObserver none;
    w.grid = expandGrid(w.list, o, none).grid;
    w.options.pathField = o.pathField;
    w.options.parentField = o.parentField;
    w.rootColumn = paths::splitLevels(root).size() + 1;
    return w;
}

} // namespace

TEST(CopyFaults, NamesThatAreNotUtf8ArriveWithTheirOwnBytes) {
    TempTree t;
    const std::string folder = "caf\xE9";
    const std::string file = "\xFF\xFE.txt";
    const std::string cut = "cut\xE3\x81";
    std::string root = t.folder("src");
    t.file("src/" + folder + "/" + file, "12345");
    t.file("src/" + folder + "/" + cut, "123");
    Walked w = walkAndExpand(root);
    ASSERT_EQ(w.list.paths.size(), 3u);

    // The grid's level cells are the path's own bytes.
    EXPECT_EQ(w.grid.cell(1, w.rootColumn + 1), folder);
    EXPECT_EQ(w.grid.cell(3, w.rootColumn + 2), file);

    // So is the CSV: the names stand unquoted and unchanged, nothing replaced.
    ASSERT_EQ(saveGridCsv(t.path("grid.csv"), w.grid, w.list, false), "");
    const std::string csv = readFile(t.path("grid.csv"));
    for (const auto& name : {folder, cut, file})
        EXPECT_NE(csv.find("," + name), std::string::npos) << csv;
    EXPECT_EQ(csv.find("\xEF\xBF\xBD"), std::string::npos) << csv;

    // And the copies: the same byte names and the whole contents.
    TempTree dest;
    Errors errors;
    auto result = levelCopy(w.grid, w.list, w.rootColumn + 2, w.options, dest.path(), errors);
    EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::Finished);
    EXPECT_EQ(result.filesCopied, 2u);
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_EQ(listing(dest.path()),
              (Listing{folder + "/", folder + "/" + cut + "=3", folder + "/" + file + "=5"}));
}

TEST(CopyFaults, FullDiskFailsFileByFileAndLeavesNoPartialCopy) {
    TempTree t;
    std::string disk = t.folder("disk");
    if (mount("darvick-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    std::string root = t.folder("src");
    constexpr int kFiles = 6;
    constexpr std::size_t kSize = 300 * 1024; // six of them need 1.8 MB: about three fit
    for (int i = 0; i < kFiles; ++i)
        t.file("src/docs/f" + std::to_string(i) + ".bin", std::string(kSize, static_cast<char>('a' + i)));
    Walked w = walkAndExpand(root);

    Errors errors;
    auto result = levelCopy(w.grid, w.list, w.rootColumn + 2, w.options, disk, errors);
    EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::Finished);
    EXPECT_GT(result.filesCopied, 0u);
    EXPECT_GT(result.failedFiles, 0u);
    EXPECT_EQ(result.filesCopied + result.failedFiles, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(errors.messages.size(), result.failedFiles);
    for (const auto& m : errors.messages)
        EXPECT_EQ(m.rfind("Copy ERROR", 0), 0u) << m;
    // Whatever is on the disk is a whole copy of its source; the ones that did not fit are gone.
    std::size_t whole = 0;
    for (const auto& e : fs::directory_iterator(disk + "/docs")) {
        std::string name = e.path().filename().string();
        EXPECT_EQ(readFile(e.path().string()), readFile(root + "/docs/" + name)) << name;
        ++whole;
    }
    EXPECT_EQ(whole, result.filesCopied);
}

TEST(CopyFaults, APipeNamedLikeAPhotoIsNeverOpened) {
    TempTree t;
    std::string pipe = t.path("photo.jpg");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // In a child with a bound: reading the picture would wait for a writer that never comes.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(60);
        ShootCheck got = ChkShootStamp(pipe);
        _exit(got.error == 0 && !got.shot && !got.later ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "blocked or crashed: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CopyFaults, ReadOnlyDestinationStopsAtTheFirstFolderAndWritesNothing) {
    TempTree t;
    std::string root = t.folder("src");
    t.file("src/docs/a.txt", "a");
    t.file("src/top.txt", "t");
    Walked w = walkAndExpand(root);
    std::string dest = t.folder("dest");
    // A read-only mount refuses even root, which these tests run as.
    if (mount(dest.c_str(), dest.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot make a read-only mount here (" << std::strerror(errno) << ")";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{dest};
    if (mount(nullptr, dest.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a read-only mount here (" << std::strerror(errno) << ")";

    struct Case {
        std::size_t column;
        const char* message;
    } cases[] = {{w.rootColumn, "フォルダーが作成できませんでした(1)"},
                 {w.rootColumn + 1, "フォルダーが作成できませんでした(2)"},
                 // The file's column: its folder is the first thing to make.
                 {w.rootColumn + 2, "フォルダーが作成できませんでした(3)"}};
    for (const auto& c : cases) {
        Errors errors;
        auto result = levelCopy(w.grid, w.list, c.column, w.options, dest, errors);
        EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::FolderFailed) << c.column;
        EXPECT_EQ(result.message, c.message) << c.column;
        EXPECT_EQ(result.filesCopied, 0u);
        EXPECT_TRUE(fs::is_empty(dest)) << c.column;
    }
}
