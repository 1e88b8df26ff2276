/*
 * Runs walkTree, the recursive listing behind a search, against real temporary trees. The tests
 * cover the order of entries, the Files, Folders and Both conditions, file and wildcard roots,
 * target and exclusion masks, link cycles, unreadable folders, a stop request and the attribute
 * records kept beside each path. The helpers build conditions for a root, run the walk with a
 * plain observer, and strip the tree's root so that expectations read as short relative lines.
 * Failures that root would never meet are injected through refuseListing or met by walking in an
 * unprivileged child.
 */
#include "explore/walk.h"

#include "platform/dir_listing.h"
#include "support/temp_tree.h"
#include "support/unprivileged.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace darvick;
using darvick::test::TempTree;
namespace fs = std::filesystem;

namespace {

// Lines of the search list relative to the tree's root, for readable expectations.
std::vector<std::string> relative(const TempTree& t, const SearchResult& r) {
    // A path under the tree loses the root and its separator; any other path is kept whole, so a
    // stray line shows up absolute in a failure message.
    std::vector<std::string> out;
    // The trailing separator keeps a sibling whose name merely starts with the root's name from
    // being trimmed.
    std::string prefix = t.path() + "/";
    for (auto p : r.paths)
        out.emplace_back(p.substr(0, prefix.size()) == prefix ? p.substr(prefix.size()) : p);
    return out;
}

// Runs walkTree with a base WalkObserver, for tests that need no polls or reports.
SearchResult walk(const SearchConditions& c) {
    WalkObserver quiet;
    return walkTree(c, quiet);
}

// Sets only the root and the condition; masks, attributes and refuseListing keep their defaults
// unless a test changes them.
SearchConditions at(const std::string& root, SearchCondition cond) {
    SearchConditions c;
    c.root = root;
    c.condition = cond;
    return c;
}

using Lines = std::vector<std::string>;

// b/ with a.txt, "b x.txt" beside folder b, so that per-folder order differs from a whole-path sort.
void makeOrderTree(const TempTree& t) {
    t.file("b/a.txt");
    t.file("b x.txt");
    t.file("a.txt");
    // B2 and _u.txt show the order is not plain byte order, where uppercase B and the underscore
    // would both sort before every lowercase name.
    t.file("B2/z.txt");
    t.file("_u.txt");
    t.file("c/d/deep.txt");
}

} // namespace

TEST(Walk, ConditionsAndOrder) {
    TempTree t;
    makeOrderTree(t);
    // Each folder's contents follow it directly: "b" sorts before "b x.txt" as its prefix, so
    // b/a.txt comes next, while a sort of whole paths puts "b x.txt" first because a space sorts
    // before '/'.
    EXPECT_EQ(relative(t, walk(at(t.path(), SearchCondition::Files))),
              (Lines{"a.txt", "b/a.txt", "b x.txt", "B2/z.txt", "c/d/deep.txt", "_u.txt"}));
    // The root itself is never a line, only the folders below it.
    EXPECT_EQ(relative(t, walk(at(t.path(), SearchCondition::Folders))), (Lines{"b", "B2", "c", "c/d"}));
    EXPECT_EQ(
        relative(t, walk(at(t.path(), SearchCondition::Both))),
        (Lines{"a.txt", "b", "b/a.txt", "b x.txt", "B2", "B2/z.txt", "c", "c/d", "c/d/deep.txt", "_u.txt"}));
    // A root typed with its separator gives the same lines.
    EXPECT_EQ(walk(at(t.path() + "/", SearchCondition::Files)).paths[0], t.path() + "/a.txt");
}

// Folders larger than one read of the listing are listed whole, at every name length, on the file
// system the tests run on and on a tmpfs (where listings fill each read, the last short read ends it).
TEST(Walk, LargeFoldersAreListedWhole) {
    TempTree t;
    std::vector<std::string> roots{t.path()};
    const std::string mounted = t.path() + "/mnt";
    fs::create_directory(mounted);
    // Mounting needs privilege; where it fails, only the tree's own file system is checked.
    if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64m") == 0)
        roots.push_back(mounted);
    for (const std::string& root : roots) {
        std::size_t expected = 0;
        // Longer names mean fewer entries per read of the listing; 255 is the Linux limit for one
        // name.
        for (std::size_t length : {1u, 40u, 255u}) {
            for (std::size_t count : {300u, 2500u}) {
                const std::string folder = root + "/f" + std::to_string(length) + "x" + std::to_string(count);
                fs::create_directory(folder);
                for (std::size_t i = 0; i < count; ++i) {
                    std::string name = std::to_string(i);
                    // The index padded with 'n' keeps names distinct: at length 40, index 12
                    // becomes "12" followed by 38 n's, and at length 1 it stays "12" because
                    // resize never goes below the index's own size.
                    name.resize(std::max(length, name.size()), 'n');
                    close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
                }
                // Summed over the six folders of this root, this gives 3 × (300 + 2500) = 8400
                // files.
                expected += count;
            }
        }
        SearchResult r = walk(at(root, SearchCondition::Files));
        EXPECT_EQ(r.paths.size(), expected) << root;
    }
    // A second root exists only after a successful mount, so only a real mount is undone.
    if (roots.size() > 1)
        umount(mounted.c_str());
}

TEST(Walk, FileRootWildcardRootAndRecycleBin) {
    TempTree t;
    t.file("Data/2023a/x.txt");
    t.file("Data/2023a/sub/y.txt");
    t.file("Data/2023.txt");
    t.file("Data/2024/z.txt");
    t.file("Data/$RECYCLE.BIN/gone.txt");
    t.file("Data/$Recycle.Bin/kept.txt");

    // A root that names a file yields just that file under Files, and nothing under Folders.
    EXPECT_EQ(relative(t, walk(at(t.path("Data/2023.txt"), SearchCondition::Files))),
              (Lines{"Data/2023.txt"}));
    auto folders = walk(at(t.path("Data/2023.txt"), SearchCondition::Folders));
    EXPECT_TRUE(folders.paths.empty());

    // The wildcard matches names within Data: 2023.txt and 2023a match, 2024 does not, and a
    // matched folder is walked into.
    EXPECT_EQ(
        relative(t, walk(at(t.path("Data/2023*"), SearchCondition::Both))),
        (Lines{"Data/2023.txt", "Data/2023a", "Data/2023a/sub", "Data/2023a/sub/y.txt", "Data/2023a/x.txt"}));

    // The all-uppercase recycle folder is dropped with everything in it, while the mixed-case one
    // is kept, so the skip compares the name exactly; '$' sorts before the digits.
    EXPECT_EQ(relative(t, walk(at(t.path("Data"), SearchCondition::Files))),
              (Lines{"Data/$Recycle.Bin/kept.txt", "Data/2023.txt", "Data/2023a/sub/y.txt",
                     "Data/2023a/x.txt", "Data/2024/z.txt"}));
}

TEST(Walk, MasksSelectAFolderAndItsDirectEntries) {
    TempTree t;
    t.file("Photos/a.jpg");
    t.file("Photos/sub/b.jpg");
    t.file("x/photos/c.jpg");
    t.file("other.txt");
    t.file("keep/a.txt");
    t.file("keep/junk.tmp");
    t.file("cache.tmp/inside.txt");
    t.file("cache.tmp/deeper/d.txt");

    // The mask matches folder names without regard to case (x/photos is picked) and brings in
    // direct entries only: Photos/sub is listed, but Photos/sub/b.jpg is not.
    SearchConditions c = at(t.path(), SearchCondition::Both);
    c.targetOn = true;
    c.targetMasks = {"Photos"};
    EXPECT_EQ(relative(t, walk(c)),
              (Lines{"Photos", "Photos/a.jpg", "Photos/sub", "x/photos", "x/photos/c.jpg"}));

    SearchConditions e = at(t.path(), SearchCondition::Files);
    e.excludeOn = true;
    // Exclusion mirrors that rule: junk.tmp goes, and so does cache.tmp/inside.txt as a direct
    // entry of cache.tmp, while cache.tmp/deeper/d.txt stays.
    e.excludeMasks = {"*.tmp"};
    EXPECT_EQ(relative(t, walk(e)), (Lines{"cache.tmp/deeper/d.txt", "keep/a.txt", "other.txt",
                                           "Photos/a.jpg", "Photos/sub/b.jpg", "x/photos/c.jpg"}));

    // Switched on with an empty list: a target list passes nothing, an exclusion list excludes nothing.
    SearchConditions emptyTarget = at(t.path(), SearchCondition::Files);
    emptyTarget.targetOn = true;
    EXPECT_TRUE(walk(emptyTarget).paths.empty());
    SearchConditions emptyExclude = at(t.path(), SearchCondition::Files);
    emptyExclude.excludeOn = true;
    // 8 is every file in the tree.
    EXPECT_EQ(walk(emptyExclude).paths.size(), 8u);
}

TEST(Walk, MalformedMasksAreNamedBeforeTheWalk) {
    SearchConditions c = at("/", SearchCondition::Files);
    c.targetOn = true;
    c.targetMasks = {"ok", "[abc"};
    c.excludeMasks = {"[]"}; // its switch is off: not in use
    // Only a switched-on list is checked: "[abc" lacks its closing bracket and is named, while
    // "[]" in the off exclusion list is not.
    EXPECT_EQ(malformedMasks(c), (std::vector<std::string>{"[abc"}));
    EXPECT_NE(malformedMasksMessage(malformedMasks(c)).find("[abc"), std::string::npos);
}

TEST(Walk, LinkCycleIsListedOnceAndNotEntered) {
    TempTree t;
    t.file("a/f.txt");
    fs::create_directory_symlink(t.path("a"), t.path("a/loop"));
    fs::create_directory_symlink(t.path("a"), t.path("alias"));
    // A link is entered unless its target is already open on the way down: a/loop points back to a
    // and stays a bare line, alias reaches a from outside and is walked, and alias/loop is again
    // not entered.
    EXPECT_EQ(relative(t, walk(at(t.path(), SearchCondition::Both))),
              (Lines{"a", "a/f.txt", "a/loop", "alias", "alias/f.txt", "alias/loop"}));
}

TEST(Walk, UnreadableFolderContributesNothing) {
    TempTree t;
    t.file("open/a.txt");
    t.file("shut/b.txt");
    t.file("z.txt");
    // Records each folder reported unreadable; the int argument is ignored.
    struct Counting : WalkObserver {
        std::vector<std::string> unreadable;
        void folderUnreadable(std::string_view p, int) override { unreadable.emplace_back(p); }
    } obs;
    SearchConditions c = at(t.path(), SearchCondition::Both);
    // Root reads every folder, so the listing failure is injected.
    c.refuseListing = [](std::string_view name) { return name == "shut"; };
    auto r = walkTree(c, obs);
    // The refused folder is still listed, its b.txt is not, and the walk goes on to z.txt.
    EXPECT_EQ(relative(t, r), (Lines{"open", "open/a.txt", "shut", "z.txt"}));
    EXPECT_EQ(obs.unreadable, (std::vector<std::string>{t.path("shut")}));
    EXPECT_EQ(r.unreadableFolders, 1u);
}

TEST(Walk, UnreadableFolderByPermission) {
    TempTree t;
    t.file("shut/b.txt");
    t.file("z.txt");
    // Mode 0 removes every permission from shut.
    chmod(t.path("shut").c_str(), 0);
    chmod(t.path().c_str(), 0755); // the child, no longer root, must reach the tree
    // As root permissions block nothing: walk in a child that has given its rights away.
    std::string got = darvick::test::asUnprivilegedChild([&] {
        auto r = walk(at(t.path(), SearchCondition::Files));
        std::string out;
        for (auto p : r.paths)
            out += std::string(p) + "\n";
        return out;
    });
    // Only z.txt remains: shut's file can't be reached, and Files hides the folder line itself.
    EXPECT_EQ(got, t.path("z.txt") + "\n");
}

TEST(Walk, StopAtAChosenEntryGivesTheExactPartialList) {
    TempTree t;
    for (int i = 0; i < 25; ++i)
        t.file("top/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
    t.file("top/sub/s1.txt");
    t.file("z.txt");
    // Polls come after the 1st, 11th, 21st ... counted entry of each folder; stop on the third poll.
    struct StopAt : WalkObserver {
        int polls = 0;
        bool stopRequested() override { return ++polls == 3; }
    } obs;
    SearchConditions c = at(t.path(), SearchCondition::Files);
    auto r = walkTree(c, obs);
    EXPECT_TRUE(r.stopped);
    // Root: "top" is counted first, its walk polls after f00 (1), f10 (2), f20 (3: stop).
    std::vector<std::string> lines = relative(t, r);
    // f00 through f20 make 21 lines; the walk ends at the stopping poll, so f21 onward and z.txt
    // never appear.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front(), "top/f00.txt");
    EXPECT_EQ(lines.back(), "top/f20.txt");
    EXPECT_EQ(obs.polls, 3);
}

TEST(Walk, AttributeRecordsAndFallback) {
    TempTree t;
    t.file("a.txt", "hello");
    t.folder("d");
    fs::create_symlink(t.path("missing"), t.path("dangling"));
    // Access and modification get one fixed instant with no nanoseconds.
    struct timespec times[2] = {{1709597222, 0}, {1709597222, 0}};
    utimensat(AT_FDCWD, t.path("a.txt").c_str(), times, 0);
    SearchConditions c = at(t.path(), SearchCondition::Both);
    c.withAttributes = true;
    // Taken before the walk, so a fallback stamp from the walk's own clock can't be earlier.
    FileTime before = currentTime();
    auto r = walk(c);
    ASSERT_EQ(relative(t, r), (Lines{"a.txt", "d", "dangling"}));
    // One record per path in the same order, so index 2 is the dangling link.
    ASSERT_EQ(r.attrs.size(), r.paths.size());
    // "hello" is five bytes.
    EXPECT_EQ(r.attrs[0].size, 5u);
    EXPECT_EQ(r.attrs[0].modified.sec, 1709597222);
    EXPECT_EQ(r.attrs[0].accessed.sec, 1709597222);
    // The dangling link's attributes can't be read: size 0 and the walk's own time three times.
    EXPECT_EQ(r.attrs[2].size, 0u);
    EXPECT_GE(r.attrs[2].modified.sec, before.sec);
    EXPECT_EQ(r.attrs[2].created, r.attrs[2].modified);
    EXPECT_EQ(r.attrs[2].accessed, r.attrs[2].modified);
    // Without level copy no records are kept.
    c.withAttributes = false;
    EXPECT_TRUE(walk(c).attrs.empty());
}

TEST(Walk, AttributeRecordText) {
    // A fixed zone makes the local-time text deterministic; it is unset at the end so later tests
    // see the usual zone.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    AttrRecord rec{1234567890123ULL, {1709564400, 0}, {1709597222, 0}, {1709597222, 0}};
    // Size comes first, then three quoted stamps; the first stamp shows the date alone, and the
    // hour is not zero-padded.
    EXPECT_EQ(formatAttrRecord(rec),
              "1234567890123,\"2024/03/05\",\"2024/03/05 9:07:02\",\"2024/03/05 9:07:02\"");
    // Splitting gives the fields back without their quotes.
    auto fields = splitAttrRecord(formatAttrRecord(rec));
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)[2], "2024/03/05 9:07:02");
    // A text with only two fields is rejected.
    EXPECT_FALSE(splitAttrRecord("1,\"a\""));
    unsetenv("TZ");
    tzset();
}

TEST(Walk, RootProblems) {
    TempTree t;
    t.file("x/y.txt");
    EXPECT_TRUE(searchRootUsable(t.path("x")));
    EXPECT_TRUE(searchRootUsable(t.path("x/y.txt")));
    EXPECT_TRUE(searchRootUsable(t.path("x/*.txt")));
    EXPECT_FALSE(searchRootUsable(t.path("nope")));
    // A wildcard root is judged by the folder before the mask, which must exist.
    EXPECT_FALSE(searchRootUsable(t.path("nope/*.txt")));
    // A missing root makes the walk return an empty list rather than fail.
    EXPECT_TRUE(walk(at(t.path("nope"), SearchCondition::Files)).paths.empty());
}
