// The walk while the tree misbehaves: entries that vanish under it, roots that are no folder, names
// that are not UTF-8.

#include "explore/list_export.h"
#include "explore/walk.h"

#include "platform/dir_listing.h"
#include "support/temp_tree.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::TempTree;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

Lines lines(const SearchResult& r) {
    Lines out;
    for (auto p : r.paths)
        out.emplace_back(p);
    return out;
}

SearchConditions at(const std::string& root, SearchCondition cond, bool withAttributes = false) {
    SearchConditions c;
    c.root = root;
    c.condition = cond;
    c.withAttributes = withAttributes;
    return c;
}

// Runs body in a child process that is killed when it has not ended after a generous bound, so that a
// walk which blocks (on a pipe opened for reading, say) fails the test instead of hanging it.
::testing::AssertionResult endsInAChild(const std::function<bool()>& body) {
    pid_t pid = fork();
    if (pid < 0)
        return ::testing::AssertionFailure() << "fork failed";
    if (pid == 0) {
        alarm(60);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "body failed";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(WalkFaults, EntriesVanishingAfterTheListingGetFallbackRecordsAndTheWalkGoesOn) {
    // On one thread, and with the workers sharing the attribute requests of the large folder.
    for (unsigned threads : {1u, 8u}) {
        TempTree t;
        constexpr int kFiles = 1000;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "d/f%04d.txt", i);
            t.file(name, "12345");
        }
        t.file("e/inner.txt");
        t.file("z.txt", "zz");
        // Taken away once a listing has been read, before its entries' attributes are: the folder e once
        // the root is listed, every odd file of d once d is.
        const std::string rootName = fs::path(t.path()).filename().string();
        const auto vanish = [&t, &rootName](std::string_view folder) {
            if (folder == "d") {
                for (int i = 1; i < kFiles; i += 2) {
                    char name[32];
                    std::snprintf(name, sizeof name, "d/f%04d.txt", i);
                    fs::remove(t.path(name));
                }
            } else if (folder == rootName) {
                fs::remove_all(t.path("e"));
            }
        };
        struct Unreadable : WalkObserver {
            std::vector<std::string> unreadable;
            void folderUnreadable(std::string_view p, int) override { unreadable.emplace_back(p); }
        } obs;
        FileTime before = currentTime();
        SearchConditions c = at(t.path(), SearchCondition::Both, true);
        c.listingRead = vanish;
        c.threads = threads;
        c.readAheadAlways = true;
        SearchResult r = walkTree(c, obs);

        // Every entry of a listing that was read stays listed; the records stay parallel to the lines.
        ASSERT_EQ(r.paths.size(), 1u + kFiles + 1u + 1u) << threads;
        ASSERT_EQ(r.attrs.size(), r.paths.size());
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(std::string(r.paths[1]), t.path("d/f0000.txt"));
        EXPECT_EQ(std::string(r.paths[kFiles + 1]), t.path("e"));
        EXPECT_EQ(std::string(r.paths[kFiles + 2]), t.path("z.txt"));
        std::size_t fallbacks = 0;
        for (int i = 0; i < kFiles; ++i) {
            const AttrRecord& a = r.attrs[1 + static_cast<std::size_t>(i)];
            if (i % 2 == 0) {
                EXPECT_EQ(a.size, 5u) << i;
            } else {
                ++fallbacks;
                EXPECT_EQ(a.size, 0u) << i;
                EXPECT_GE(a.modified.sec, before.sec) << i;
                EXPECT_EQ(a.created, a.modified);
            }
        }
        EXPECT_EQ(fallbacks, kFiles / 2u) << threads;
        // The folder that went away: listed with the fallback record, not entered, and the walk went on.
        EXPECT_EQ(r.attrs[kFiles + 1].size, 0u);
        EXPECT_EQ(obs.unreadable, Lines{t.path("e")});
        EXPECT_EQ(r.attrs[kFiles + 2].size, 2u);
    }
}

TEST(WalkFaults, RootsThatAreNoFolderNeverBlock) {
    TempTree t;
    t.file("dir/a.txt");
    ASSERT_EQ(mkfifo(t.path("pipe").c_str(), 0600), 0);
    fs::create_symlink(t.path("gone"), t.path("dangling"));
    struct Case {
        std::string root;
        bool usable;
        Lines listed; // with condition "files"
        std::size_t unreadable;
    };
    const Case cases[] = {
        // A pipe is an entry of its folder like a file; opening it for reading would wait for a writer.
        {t.path("pipe"), true, {t.path("pipe")}, 0},
        {"/dev/null", true, {"/dev/null"}, 0},
        {t.path("pi*"), true, {t.path("pipe")}, 0},
        // A link to nothing is no usable root, and walking it anyway lists only the link itself.
        {t.path("dangling"), false, {t.path("dangling")}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(searchRootUsable(c.root), c.usable) << c.root;
        for (bool withAttributes : {false, true}) {
            EXPECT_TRUE(endsInAChild([&] {
                WalkObserver quiet;
                SearchResult r = walkTree(at(c.root, SearchCondition::Files, withAttributes), quiet);
                return lines(r) == c.listed && r.unreadableFolders == c.unreadable &&
                       r.attrs.size() == (withAttributes ? r.paths.size() : 0u);
            })) << c.root;
        }
        WalkObserver quiet;
        EXPECT_TRUE(walkTree(at(c.root, SearchCondition::Folders), quiet).paths.empty()) << c.root;
    }
}

TEST(WalkFaults, UnreadableRootIsReportedAndGivesNothing) {
    TempTree t;
    t.file("shut/a.txt");
    struct Seen : WalkObserver {
        Lines unreadable;
        std::vector<int> errors;
        // An observer that calls into the system (a terminal check, say) may leave errno changed.
        void folderEntered(std::string_view) override { errno = ENOTTY; }
        void folderUnreadable(std::string_view p, int error) override {
            unreadable.emplace_back(p);
            errors.push_back(error);
        }
    };
    for (const std::string& root : {t.path("shut"), t.path("shut/*.txt")}) {
        Seen obs;
        SearchConditions c = at(root, SearchCondition::Both);
        c.refuseListing = [](std::string_view p) { return p.ends_with("shut") || p.ends_with("shut/"); };
        SearchResult r = walkTree(c, obs);
        EXPECT_TRUE(r.paths.empty()) << root;
        EXPECT_EQ(r.unreadableFolders, 1u) << root;
        EXPECT_EQ(obs.unreadable.size(), 1u) << root;
        EXPECT_EQ(obs.errors, std::vector<int>{EACCES}) << root;
    }
}

TEST(WalkFaults, NamesThatAreNotUtf8KeepTheirBytesThroughWalkMasksAndExport) {
    TempTree t;
    // Latin-1 é, a lone continuation byte, a cut-off three-byte sequence, and bytes that are never UTF-8.
    const std::string cafe = "caf\xE9.txt";
    const std::string folder = "dir\x80";
    const std::string cut = "cut\xE3\x81.txt";
    const std::string raw = "\xFF\xFE";
    t.file(cafe, "1");
    t.file(folder + "/in" + "\xC0\xAF" + ".txt", "22");
    t.file(cut, "333");
    t.file(raw, "4444");

    WalkObserver quiet;
    SearchResult r = walkTree(at(t.path(), SearchCondition::Both, true), quiet);
    const Lines want = {t.path(cafe), t.path(cut), t.path(folder), t.path(folder + "/in\xC0\xAF.txt"),
                        t.path(raw)};
    ASSERT_EQ(lines(r), want);
    // Each line names the entry on disk: its attributes were read through the same bytes.
    const std::uint64_t sizes[] = {1, 3, 0, 2, 4};
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(r.attrs[i].size, sizes[i]) << i;
        }
        EXPECT_TRUE(fs::exists(std::string(r.paths[i]))) << i;
    }

    // An invalid byte is one character for "?" and equal only to itself.
    SearchConditions masked = at(t.path(), SearchCondition::Files);
    masked.targetOn = true;
    masked.targetMasks = {"caf?.txt", "\xFF*"};
    EXPECT_EQ(lines(walkTree(masked, quiet)), (Lines{t.path(cafe), t.path(raw)}));
    masked.targetMasks = {"caf\xC3\xA9.txt"}; // the same letter in UTF-8 is another name
    EXPECT_TRUE(walkTree(masked, quiet).paths.empty());

    // The saved list holds the bytes as they are, nothing replaced.
    ASSERT_EQ(saveSearchList(t.path("list.txt"), r, false), "");
    std::string expected = "\xEF\xBB\xBF";
    for (const auto& l : want)
        expected += l + "\r\n";
    EXPECT_EQ(readFile(t.path("list.txt")), expected);
}

TEST(WalkFaults, DeepTreeIsNotCutOffByASmallDescriptorLimit) {
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr int kDepth = 300;
    if (limit.rlim_max < 2 * kDepth)
        GTEST_SKIP() << "the hard limit on open files is too small here: " << limit.rlim_max;
    TempTree t;
    std::string rel;
    for (int i = 0; i < kDepth; ++i)
        rel += "d/";
    t.file(rel + "deep.txt");
    // A child starts from a soft limit far below the depth, as desktop sessions often do.
    EXPECT_TRUE(endsInAChild([&] {
        struct rlimit small = limit;
        small.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &small) != 0)
            return false;
        WalkObserver quiet;
        SearchResult r = walkTree(at(t.path(), SearchCondition::Both), quiet);
        return r.paths.size() == kDepth + 1u && r.unreadableFolders == 0 &&
               std::string(r.paths[kDepth]) == t.path(rel + "deep.txt");
    }));
}
