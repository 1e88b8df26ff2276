/*
 * Tests copying one grid column's level of a walked folder tree into a destination. Tree builds
 * three files and two folders with distinct, known time stamps, walks them, and expands the walk
 * into any layout. Each test then copies a chosen column into a fresh temporary folder and checks
 * the outcome, the error messages, the resulting listing, the mode bits and the stamps. It also
 * tests the helpers around the copy: which levels may be copied, the overlap warning, the status
 * text, the size prefix, the no-overwrite file copy and folder creation.
 */
#include "fileops/level_copy.h"

#include "explore/walk.h"
#include "fileops/copy_file.h"
#include "fileops/time_stamp.h"
#include "platform/dir_listing.h"
#include "platform/path_rules.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::readFile;
using darvick::test::TempTree;
namespace fs = std::filesystem;

namespace {

using Listing = std::vector<std::string>;

// Everything below folder; files show their content.
Listing listing(const std::string& folder) {
    // Folders appear as "name/" and files as "path=content", as in "docs/deep/b.txt=bee".
    return darvick::test::treeListing(folder, darvick::test::FileShown::Content);
}

// Keeps each copy failure's message in order; an empty list means every file was copied.
class Errors : public LevelCopyObserver {
public:
    void copyFailed(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// src/docs/a.txt, src/docs/deep/b.txt and src/top.txt, walked for files and folders with attribute
// records. The search root "src" stands in column 5 (levels /, tmp, darvick-test-…, src).
struct Tree {
    TempTree t;
    std::string root;
    SearchResult list;
    LevelCopyOptions options;
    // Each stamp is distinct, so a copied stamp shows which record it came from.
    const FileTime aTime = localStamp(2019, 3, 4, 5, 6, 7, 89);
    const FileTime bTime = localStamp(2018, 8, 9, 10, 11, 12);
    const FileTime deepTime = localStamp(2017, 1, 2, 3, 4, 5);
    const FileTime topTime = localStamp(2016, 6, 6, 6, 6, 6);
    const FileTime docsTime = localStamp(2015, 5, 5, 5, 5, 5);
    static constexpr std::size_t kRootColumn = 5;

    Tree() {
        root = t.folder("src");
        std::string a = t.file("src/docs/a.txt", std::string(5000, 'a'));
        std::string b = t.file("src/docs/deep/b.txt", "bee");
        std::string top = t.file("src/top.txt", "top");
        // A mode other than the default, checked later to show that mode bits are copied.
        chmod(b.c_str(), 0640);
        SetFileTimeStamp(a, aTime, aTime, aTime);
        SetFileTimeStamp(b, bTime, bTime, bTime);
        SetFileTimeStamp(top, topTime, topTime, topTime);
        // Folder stamps are set after their files were written, because writing a file into a
        // folder changes the folder's modified time.
        SetFileTimeStamp(t.path("src/docs/deep"), deepTime, deepTime, deepTime);
        SetFileTimeStamp(t.path("src/docs"), docsTime, docsTime, docsTime);
        SearchConditions c;
        c.root = root;
        c.condition = SearchCondition::Both;
        c.withAttributes = true;
        WalkObserver quiet;
        // The walk lists five entries: the three files and the two folders below src, but not src
        // itself.
        list = walkTree(c, quiet);
        // levelCopy and overlapWarning both read these two fields.
        options.pathField = root;
        options.parentField = paths::parentField(root);
    }

    // Expands the walk in the given layout with level copy on, passing the same path fields.
    Grid grid(ExMode mode) const {
        ExpandOptions o;
        o.layout = mode;
        o.levelCopy = true;
        o.pathField = options.pathField;
        o.parentField = options.parentField;
        ExpandObserver none;
        return expandGrid(list, o, none).grid;
    }
};

constexpr ExMode kLayouts[] = {ExMode::AllData, ExMode::Tree, ExMode::Branch};

} // namespace

// Column root copies only "src/". root+1 is src's child level, and root+2 brings a.txt together
// with the docs folder above it. Each case gets its own destination, so earlier copies cannot
// affect later listings.
TEST(LevelCopy, CopiesTheColumnsLevelInEveryLayout) {
    Tree tree;
    ASSERT_EQ(tree.list.paths.size(), 5u);
    const std::size_t root = Tree::kRootColumn;
    struct Case {
        std::size_t column;
        Listing expected;
    } cases[] = {
        {root, {"src/"}},
        // The folder's own column: the folder, and the file whose own name stands there.
        {root + 1, {"docs/", "top.txt=top"}},
        // a.txt with the folder between the root and it; deep as a folder of its own row.
        {root + 2, {"docs/", "docs/a.txt=" + std::string(5000, 'a'), "docs/deep/"}},
        {root + 3, {"docs/", "docs/deep/", "docs/deep/b.txt=bee"}},
    };
    for (ExMode mode : kLayouts) {
        Grid grid = tree.grid(mode);
        for (const auto& c : cases) {
            TempTree dest;
            Errors errors;
            auto result = levelCopy(grid, tree.list, c.column, tree.options, dest.path(), errors);
            EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::Finished);
            EXPECT_EQ(listing(dest.path()), c.expected) << "layout " << int(mode) << " column " << c.column;
            EXPECT_TRUE(errors.messages.empty());
        }
    }
    // The mode bits travel with the copy.
    TempTree dest;
    Errors errors;
    // b.txt was made with mode 0640, so its copy must carry the same bits.
    levelCopy(tree.grid(ExMode::Tree), tree.list, root + 3, tree.options, dest.path(), errors);
    struct stat st {};
    ASSERT_EQ(stat(dest.path("docs/deep/b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// An existing target is never replaced: "keep" survives, the failure is reported as ERROR2, the
// copy goes on to make deep, and the outcome stays Finished.
TEST(LevelCopy, NeverOverwritesAndGoesOnAfterAFailedFile) {
    Tree tree;
    Grid grid = tree.grid(ExMode::Tree);
    TempTree dest;
    dest.file("docs/a.txt", "keep");
    Errors errors;
    auto result = levelCopy(grid, tree.list, Tree::kRootColumn + 2, tree.options, dest.path(), errors);
    EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::Finished);
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Copy ERROR2 : a.txt"});
    EXPECT_EQ(listing(dest.path()), (Listing{"docs/", "docs/a.txt=keep", "docs/deep/"}));

    // A source gone since the walk, into a folder made just now.
    fs::remove(tree.t.path("src/docs/a.txt"));
    TempTree fresh;
    Errors later;
    // The walk still lists a.txt, so copying it now fails at the source, which gives a different
    // message (ERROR1) from the existing-target case above.
    levelCopy(grid, tree.list, Tree::kRootColumn + 2, tree.options, fresh.path(), later);
    EXPECT_EQ(later.messages, std::vector<std::string>{"Copy ERROR1:a.txt"});
    EXPECT_EQ(listing(fresh.path()), (Listing{"docs/", "docs/deep/"}));
}

TEST(LevelCopy, StopsWhenAFolderCannotBeMade) {
    Tree tree;
    Grid grid = tree.grid(ExMode::Tree);
    TempTree dest;
    // A file named docs blocks creating the folder, which ends the copy with FolderFailed instead
    // of a per-file error.
    dest.file("docs", "a file where the folder should go");
    Errors errors;
    struct Case {
        std::size_t column;
        const char* message;
    } cases[] = {{Tree::kRootColumn + 1, "フォルダーが作成できませんでした(2)"},
                 {Tree::kRootColumn + 2, "フォルダーが作成できませんでした(3)"}};
    for (const auto& c : cases) {
        auto result = levelCopy(grid, tree.list, c.column, tree.options, dest.path(), errors);
        EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::FolderFailed);
        EXPECT_EQ(result.message, c.message);
    }
    // src is only blocked now, so the column-root case is tested on its own.
    dest.file("src", "also a file");
    EXPECT_EQ(levelCopy(grid, tree.list, Tree::kRootColumn, tree.options, dest.path(), errors).message,
              "フォルダーが作成できませんでした(1)");
}

TEST(LevelCopy, RefusesLevelsAboveTheSearchRoot) {
    struct Case {
        const char* root; // the folder the walk listed from
        std::size_t column;
        bool allowed;
    } cases[] = {
        {"/home/a/", 2, false},                        // the file system's root level
        {"/home/a/", 3, false}, {"/home/a/", 4, true}, // the root's own name
        {"/home/a", 5, true},   {"/", 2, false},
        {"/", 3, true},         {"/home/alice/", 4, true}, // no substring matching: "a" is not "alice"
        {"/home/a/", 0, false}, {"", 4, false},            // no walk made the list
    };
    // With root "/home/a/", column 2 is "/", 3 is "home" and 4 is "a", so a column is allowed from
    // the root's own name down. An empty root or column 0 refuses every level.
    for (const auto& c : cases)
        EXPECT_EQ(levelAllowed(c.column, c.root), c.allowed) << c.root << " column " << c.column;
    Tree tree;
    TempTree dest;
    Errors errors;
    // Columns 2 and 4 are "/" and the temporary folder above src. Both are refused before anything
    // is written, so the destination stays empty.
    for (std::size_t column : {std::size_t{2}, Tree::kRootColumn - 1}) {
        auto result =
            levelCopy(tree.grid(ExMode::AllData), tree.list, column, tree.options, dest.path(), errors);
        EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::LevelRefused);
        EXPECT_EQ(result.message, kLevelRefusedText);
    }
    EXPECT_TRUE(listing(dest.path()).empty());
}

// A list not made by the root's walk leaves rows out; they are counted, and a copy that made nothing
// never reads as done.
TEST(LevelCopy, CountsRowsOutsideTheRootAndNeverCallsNothingACopy) {
    Tree tree;
    // The stray row lies outside src. A fallback attribute record is added with it so attrs stays
    // as long as paths.
    tree.list.paths.append(tree.t.file("other/docs/a.txt", "stray"));
    tree.list.attrs.push_back(fallbackAttrRecord());
    TempTree dest;
    Errors errors;
    auto r = levelCopy(tree.grid(ExMode::AllData), tree.list, Tree::kRootColumn + 2, tree.options,
                       dest.path(), errors);
    // The stray row is counted but not copied; the listing holds only rows below src.
    EXPECT_EQ(r.rowsOutsideRoot, 1u);
    EXPECT_EQ(listing(dest.path()), (Listing{"docs/", "docs/a.txt=" + std::string(5000, 'a'), "docs/deep/"}));

    // Builds a result with only the four counts set.
    auto result = [](std::size_t files, std::size_t folders, std::size_t failed, std::size_t outside) {
        LevelCopyResult x;
        x.filesCopied = files;
        x.foldersMade = folders;
        x.failedFiles = failed;
        x.rowsOutsideRoot = outside;
        return x;
    };
    struct Case {
        LevelCopyResult result;
        const char* text;
    } cases[] = {
        {result(2, 0, 0, 0), "選択階層のデータをコピーしました"},
        {result(0, 1, 1, 0), "選択階層のデータをコピーしました（コピーできなかったファイル：1件）"},
        {result(0, 0, 0, 0), "コピーしたデータはありません"},
        {result(0, 0, 2, 3),
         "コピーしたデータはありません（コピーできなかったファイル：2件、探索位置の外にあって"
         "コピーしなかった行：3件）"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(levelCopyStatusText(c.result), c.text);
}

TEST(LevelCopy, StampsFromTheRecordsOrOneFixedTime) {
    Tree tree;
    tree.options.stamps = StampMode::Source;
    Errors errors;
    // The root folder is made once per row in the all-data layout and keeps the last row's stamps;
    // in the tree layout only the first row shows the root.
    struct Case {
        ExMode mode;
        FileTime rootStamp;
    } cases[] = {{ExMode::AllData, tree.topTime}, {ExMode::Tree, tree.docsTime}};
    for (const auto& c : cases) {
        TempTree dest;
        levelCopy(tree.grid(c.mode), tree.list, Tree::kRootColumn, tree.options, dest.path(), errors);
        EXPECT_EQ(attributes(dest.path("src"))->modified, c.rootStamp) << int(c.mode);
    }

    // A copied file keeps its source stamps to the nanosecond; its new folder gets its row's record
    // and keeps it although the file was written into it afterwards.
    TempTree dest;
    levelCopy(tree.grid(ExMode::Tree), tree.list, Tree::kRootColumn + 3, tree.options, dest.path(), errors);
    EXPECT_EQ(attributes(dest.path("docs/deep/b.txt"))->modified, tree.bTime);
    // deep is made while copying b.txt's row, so it gets that row's record, bTime. In the branch
    // layout below, deep has its own row and gets deepTime.
    EXPECT_EQ(attributes(dest.path("docs/deep"))->modified, tree.bTime);
    TempTree dest2;
    levelCopy(tree.grid(ExMode::Branch), tree.list, Tree::kRootColumn + 2, tree.options, dest2.path(),
              errors);
    EXPECT_EQ(attributes(dest2.path("docs/a.txt"))->modified, tree.aTime);
    EXPECT_EQ(attributes(dest2.path("docs/deep"))->modified, tree.deepTime);

    tree.options.stamps = StampMode::Fixed;
    tree.options.fixedStamp = localStamp(2024, 4, 1, 9, 30, 0);
    TempTree fixed;
    levelCopy(tree.grid(ExMode::AllData), tree.list, Tree::kRootColumn + 3, tree.options, fixed.path(),
              errors);
    // In fixed mode files and folders get the same stamp, for both modified and accessed times.
    for (const char* rel : {"docs/deep/b.txt", "docs/deep"}) {
        auto attrs = attributes(fixed.path(rel));
        EXPECT_EQ(attrs->modified, tree.options.fixedStamp) << rel;
        EXPECT_EQ(attrs->accessed, tree.options.fixedStamp) << rel;
    }
    // errors is shared by every copy above, so this checks all of them.
    EXPECT_TRUE(errors.messages.empty());
}

TEST(LevelCopy, ADestinationInsideTheSourceIsCopiedOnceAndWarnedAbout) {
    Tree tree;
    std::string inside = tree.t.folder("src/docs/out");
    // 1 means the destination is inside the root itself, and 2 means it is only inside the root's
    // parent.
    EXPECT_EQ(overlapWarning(inside, tree.options), 1);
    LevelCopyOptions parentOnly = tree.options;
    parentOnly.pathField = tree.t.path("elsewhere");
    EXPECT_EQ(overlapWarning(inside, parentOnly), 2);
    // "srcx" only starts with the root's text; it lies in the root's parent folder.
    EXPECT_EQ(overlapWarning(tree.t.path("srcx"), tree.options), 2);
    TempTree other;
    EXPECT_EQ(overlapWarning(other.path(), tree.options), 0);
    LevelCopyOptions atRoot;
    atRoot.pathField = "/home";
    atRoot.parentField = "/";
    // With parent "/" every absolute path lies inside the parent, so any destination gives 2.
    EXPECT_EQ(overlapWarning("/tmp/x/", atRoot), 2);

    Errors errors;
    // The walk was made before out existed, so out is not in the list and nothing is copied into
    // itself again.
    auto result =
        levelCopy(tree.grid(ExMode::AllData), tree.list, Tree::kRootColumn + 2, tree.options, inside, errors);
    EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::Finished);
    EXPECT_EQ(listing(inside), (Listing{"docs/", "docs/a.txt=" + std::string(5000, 'a'), "docs/deep/"}));
}

TEST(LevelCopy, SizePrefixStepsBy1024AndTruncates) {
    // The expectations treat each sum as kilobytes. Column c reads sums[c-2], and columns 0, 1 and
    // 8 have no sum to read.
    std::vector<std::int64_t> sums = {0, 500, 1536, 1048575, 2 * 1048576 + 5, 1023};
    struct Case {
        std::size_t column;
        const char* prefix;
    } cases[] = {{0, ""},         {1, ""},      {2, ""},         {3, "500KBの"}, {4, "1MBの"},
                 {5, "1023MBの"}, {6, "2GBの"}, {7, "1023KBの"}, {8, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(sizePrefix(sums, c.column), c.prefix) << c.column;
}

TEST(CopyFileNoOverwrite, RefusesExistingTargetsAndPipes) {
    TempTree t;
    std::string src = t.file("a", std::string(200000, 'z'));
    EXPECT_TRUE(copyFileNoOverwrite(src, t.path("b")));
    EXPECT_EQ(readFile(t.path("b")), std::string(200000, 'z'));
    std::string keep = t.file("c", "keep");
    EXPECT_FALSE(copyFileNoOverwrite(src, keep));
    // A refused copy leaves errno at EEXIST and the target unchanged.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(keep), "keep");
    ASSERT_EQ(mkfifo(t.path("pipe").c_str(), 0600), 0);
    // A pipe as the source is refused, and no target file is left behind.
    EXPECT_FALSE(copyFileNoOverwrite(t.path("pipe"), t.path("d")));
    EXPECT_FALSE(fs::exists(t.path("d")));
    // Nested folders are made in one call, with or without a trailing slash, and a folder that
    // already exists still counts as success. A path under a regular file fails.
    EXPECT_TRUE(createFolders(t.path("x/y/z/")));
    EXPECT_TRUE(createFolders(t.path("x/y")));
    EXPECT_FALSE(createFolders(keep + "/sub"));
}
