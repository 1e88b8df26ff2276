// The walk at several thread counts: the same lines, records and observer calls as one thread, in the
// same order, on the calling thread.

#include "explore/walk.h"

#include "platform/dir_listing.h"
#include "support/temp_tree.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using namespace darvick;
using darvick::test::TempTree;
namespace fs = std::filesystem;

namespace {

const unsigned kThreadCounts[] = {1, 2, 8, 64};

// Everything a caller can see of one walk, as text, with the thread each call came on.
struct Recorder : WalkObserver {
    std::thread::id caller = std::this_thread::get_id();
    bool offThread = false;
    std::string calls;
    std::size_t nextIndex = 0;
    bool indexOutOfOrder = false;

    void check() {
        if (std::this_thread::get_id() != caller)
            offThread = true;
    }
    void folderEntered(std::string_view base) override {
        check();
        calls += "enter " + std::string(base) + "\n";
    }
    bool stopRequested() override {
        check();
        return false;
    }
    void lineAdded(const SearchResult& r, std::size_t index) override {
        check();
        if (index != nextIndex++ || index + 1 != r.paths.size())
            indexOutOfOrder = true;
    }
    void folderUnreadable(std::string_view path, int error) override {
        check();
        calls += "unreadable " + std::string(path) + " " + std::to_string(error) + "\n";
    }
};

// The lines with their records; a fallback record (now, for an entry that could not be read) is shown
// as such, since its stamps depend on when it was made.
std::string text(const SearchResult& r) {
    std::string out;
    for (std::size_t i = 0; i < r.paths.size(); ++i) {
        out += r.paths[i];
        if (r.withAttributes) {
            const AttrRecord& a = r.attrs.at(i);
            out += a.size == 0 && a.created == a.modified && a.modified == a.accessed
                       ? " (fallback)"
                       : " " + formatAttrRecord(a);
        }
        out += "\n";
    }
    out += "unreadable " + std::to_string(r.unreadableFolders) + (r.stopped ? " stopped" : "") + "\n";
    return out;
}

// Wide and deep, with folder links, a loop, a dangling link (an entry gone between the listing and
// the reading of its attributes), a folder that can't be read, a recycle bin and names that are not
// UTF-8.
void makeMixedTree(const TempTree& t) {
    for (int i = 0; i < 40; ++i) {
        std::string d = "wide/d" + std::to_string(i);
        for (int j = 0; j < (i % 7); ++j)
            t.file(d + "/f" + std::to_string(j) + ".txt", std::string(static_cast<std::size_t>(j), 'x'));
        if (i % 5 == 0)
            t.file(d + "/sub/deeper/g.dat", "gg");
    }
    std::string deep = "deep";
    for (int i = 0; i < 30; ++i)
        deep += "/n" + std::to_string(i % 3);
    t.file(deep + "/bottom.txt", "b");
    t.file("Photos/a.jpg", "jpg");
    t.file("photos2/b.JPG");
    fs::create_directory_symlink(t.path("wide/d5"), t.path("link-to-d5"));
    fs::create_directory_symlink(t.path("deep"), t.path("deep/n0/back-up"));
    fs::create_symlink(t.path("gone"), t.path("dangling"));
    t.file("shut/inner.txt");
    t.file("$RECYCLE.BIN/x.txt");
    t.file("$Recycle.Bin/y.txt");
    t.file("caf\xE9/\xFF\xFE.txt", "raw");
    t.file("dir\x80/cut\xE3\x81.txt");
    // A listing moves a folder's access time forward while it is not yet after its change time: the
    // first walk would then date the folders a second later than the next one. An access time an hour
    // ahead stays put through every walk of the test.
    const timespec ahead[2] = {{::time(nullptr) + 3600, 0}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, t.path().c_str(), ahead, 0);
    for (const auto& e :
         fs::recursive_directory_iterator(t.path(), fs::directory_options::skip_permission_denied))
        if (e.is_directory() && !e.is_symlink())
            ::utimensat(AT_FDCWD, e.path().c_str(), ahead, AT_SYMLINK_NOFOLLOW);
}

struct Outcome {
    std::string result, calls;
};

// How the walk reads. namesOnly: every entry's type is asked of the file system, as on a share whose
// listings give names only. readAhead: the workers read folders ahead from the start (temporary
// folders are read far too fast for the walk to start them on its own); without it only the dated
// walk's attribute requests are shared.
struct Mode {
    bool namesOnly = false;
    bool readAhead = true;
};
const Mode kModes[] = {{false, true}, {true, true}, {true, false}};

Outcome walkAt(SearchConditions c, unsigned threads, Mode mode = {}) {
    c.threads = threads;
    c.listingGivesNamesOnly = mode.namesOnly;
    c.readAheadAlways = mode.readAhead;
    Recorder rec;
    SearchResult r = walkTree(c, rec);
    EXPECT_FALSE(rec.offThread) << threads << " threads: an observer call came on another thread";
    EXPECT_FALSE(rec.indexOutOfOrder) << threads << " threads";
    EXPECT_EQ(rec.nextIndex, r.paths.size());
    return {text(r), rec.calls};
}

} // namespace

TEST(WalkThreads, EveryCountGivesTheOneThreadWalk) {
    TempTree t;
    makeMixedTree(t);
    struct Case {
        std::string root;
        SearchCondition condition;
        bool attrs;
        std::vector<std::string> targets, excludes;
    } cases[] = {
        {t.path(), SearchCondition::Both, false, {}, {}},
        {t.path(), SearchCondition::Files, true, {}, {}},
        {t.path(), SearchCondition::Folders, true, {}, {}},
        {t.path() + "/", SearchCondition::Both, true, {"photos", "*.txt"}, {}},
        {t.path(), SearchCondition::Both, false, {}, {"d1*", "n?"}},
        {t.path("wide/d*"), SearchCondition::Both, true, {}, {}},
        {t.path("deep/n0"), SearchCondition::Both, false, {}, {}},
        {t.path("Photos/a.jpg"), SearchCondition::Files, true, {}, {}},
    };
    for (const auto& k : cases) {
        SearchConditions c;
        c.root = k.root;
        c.refuseListing = [](std::string_view name) { return name == "shut"; };
        c.condition = k.condition;
        c.withAttributes = k.attrs;
        c.targetOn = !k.targets.empty();
        c.targetMasks = k.targets;
        c.excludeOn = !k.excludes.empty();
        c.excludeMasks = k.excludes;
        Outcome one = walkAt(c, 1);
        ASSERT_NE(one.result.find("\n"), std::string::npos);
        for (Mode mode : kModes)
            for (unsigned n : kThreadCounts) {
                if (!mode.readAhead && !k.attrs)
                    continue; // the plain walk on fast folders: the one-thread walk itself
                Outcome many = walkAt(c, n, mode);
                EXPECT_EQ(many.result, one.result)
                    << k.root << " at " << n << " threads, mode " << mode.namesOnly << mode.readAhead;
                EXPECT_EQ(many.calls, one.calls)
                    << k.root << " at " << n << " threads, mode " << mode.namesOnly << mode.readAhead;
            }
    }

    // The mixed tree itself: the loop entered once, the dangling link listed with the fallback
    // record, the unreadable folder reported, the bin skipped in capitals only.
    SearchConditions c;
    c.root = t.path();
    c.refuseListing = [](std::string_view name) { return name == "shut"; };
    c.condition = SearchCondition::Both;
    c.withAttributes = true;
    std::string all = walkAt(c, 8).result;
    EXPECT_NE(all.find(t.path("deep/n0/back-up") + " "), std::string::npos);
    EXPECT_EQ(all.find(t.path("deep/n0/back-up/n1")), std::string::npos);
    EXPECT_NE(all.find(t.path("dangling") + " (fallback)"), std::string::npos);
    EXPECT_NE(all.find(t.path("link-to-d5/sub/deeper/g.dat")), std::string::npos);
    EXPECT_NE(all.find(t.path("caf\xE9/\xFF\xFE.txt")), std::string::npos);
    EXPECT_EQ(all.find("$RECYCLE.BIN"), std::string::npos);
    EXPECT_NE(all.find(t.path("$Recycle.Bin/y.txt")), std::string::npos);
}

// A walk whose lines are written out as they come keeps none of them, yet hands each over whole.
TEST(WalkThreads, DroppedLinesReachTheObserverWithTheirRecords) {
    TempTree t;
    makeMixedTree(t);
    struct Copier : WalkObserver {
        SearchResult copy;
        void lineAdded(const SearchResult& r, std::size_t index) override {
            copy.paths.append(r.paths[index]);
            copy.attrs.push_back(r.attrs.at(index));
        }
    };
    SearchConditions c;
    c.root = t.path();
    c.condition = SearchCondition::Both;
    c.withAttributes = true;
    const std::string kept = walkAt(c, 1).result;
    c.keepLines = false;
    c.readAheadAlways = true;
    for (unsigned n : kThreadCounts) {
        c.threads = n;
        Copier seen;
        seen.copy.withAttributes = true;
        SearchResult r = walkTree(c, seen);
        EXPECT_TRUE(r.paths.empty()) << n << " threads";
        EXPECT_TRUE(r.attrs.empty()) << n << " threads";
        seen.copy.unreadableFolders = r.unreadableFolders;
        EXPECT_EQ(text(seen.copy), kept) << n << " threads";
    }
}

TEST(WalkThreads, UnreadableRootAndRootsThatAreNoFolder) {
    TempTree t;
    t.file("shut/a.txt");
    t.file("file.txt", "f");
    for (const std::string& root :
         {t.path("shut"), t.path("file.txt"), t.path("nothing*"), t.path("missing")}) {
        SearchConditions c;
        c.root = root;
        c.refuseListing = [](std::string_view p) { return p.ends_with("shut"); };
        c.condition = SearchCondition::Both;
        c.withAttributes = true;
        Outcome one = walkAt(c, 1);
        for (Mode mode : kModes)
            for (unsigned n : kThreadCounts) {
                Outcome many = walkAt(c, n, mode);
                EXPECT_EQ(many.result, one.result)
                    << root << " at " << n << ", mode " << mode.namesOnly << mode.readAhead;
                EXPECT_EQ(many.calls, one.calls)
                    << root << " at " << n << ", mode " << mode.namesOnly << mode.readAhead;
            }
    }
}

// A walk of a tree holding a link to /proc ends: the virtual file system is listed, not entered, at
// every thread count. A root that lies inside one is walked as any other.
TEST(WalkThreads, VirtualFileSystemsAreListedNotEnteredUnlessTheRootIsOnOne) {
    if (!fs::is_directory("/proc/self/net"))
        GTEST_SKIP() << "no /proc here";
    TempTree t;
    t.file("a.txt");
    fs::create_directory_symlink("/proc", t.path("p"));
    // Bounds the walk that would otherwise go on through every process's view of the machine.
    struct Bounded : WalkObserver {
        std::size_t lines = 0;
        void lineAdded(const SearchResult&, std::size_t) override { ++lines; }
        bool stopRequested() override { return lines > 20000; }
    };
    // The dated walk knows a folder by the attributes read for its entry, the plain walk by the folder
    // opened: both must see the link lead onto another file system.
    for (bool dated : {false, true})
        for (unsigned n : kThreadCounts) {
            SCOPED_TRACE(dated ? "dated" : "plain");
            SearchConditions c;
            c.root = t.path();
            c.condition = SearchCondition::Both;
            c.withAttributes = dated;
            c.threads = n;
            Bounded obs;
            SearchResult r = walkTree(c, obs);
            EXPECT_FALSE(r.stopped) << n;
            std::vector<std::string> lines;
            for (std::size_t i = 0; i < r.paths.size() && i < 5; ++i)
                lines.emplace_back(r.paths[i]);
            EXPECT_EQ(lines, (std::vector<std::string>{t.path("a.txt"), t.path("p")})) << n;

            c.root = "/proc/self/net";
            Bounded inside;
            SearchResult r2 = walkTree(c, inside);
            EXPECT_FALSE(r2.stopped) << n;
            bool entered = false;
            for (std::size_t i = 0; i < r2.paths.size(); ++i)
                entered =
                    entered || std::string_view(r2.paths[i]).substr(15).find('/') != std::string_view::npos;
            EXPECT_TRUE(entered) << "no entry below a folder of /proc/self/net at " << n;
        }
}

// Mount points inside the tree are known by what was opened, never by the number the parent's listing
// gives (that of the folder the mount covers), and a device number by what it is now, not by what it was
// in an earlier walk: a file system of the kernel's state mounted on a folder is listed, not entered,
// and the tree mounted again below itself is listed there once, in every mode.
TEST(WalkThreads, MountPointsInsideTheTreeAreKnownByTheirOwnIdentity) {
    TempTree t;
    t.file("a.txt");
    t.file("sub/b.txt");
    fs::create_directory(t.path("proc"));
    fs::create_directory(t.path("sub/again"));
    // A plain file system walked there first: its device number is free again once it is unmounted,
    // and the next mount (proc) mostly takes it.
    if (::mount("tmpfs", t.path("proc").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting needs root: " << std::strerror(errno);
    {
        SearchConditions c;
        c.root = t.path();
        WalkObserver quiet;
        walkTree(c, quiet);
    }
    ::umount2(t.path("proc").c_str(), MNT_DETACH);
    if (::mount("proc", t.path("proc").c_str(), "proc", 0, nullptr) != 0)
        GTEST_SKIP() << "proc cannot be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::vector<std::string> points;
        ~Unmount() {
            for (const auto& p : points)
                ::umount2(p.c_str(), MNT_DETACH);
        }
    } unmount{{t.path("proc")}};
    if (::mount(t.path().c_str(), t.path("sub/again").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mounts here: " << std::strerror(errno);
    unmount.points.push_back(t.path("sub/again"));
    const std::string expected = t.path("a.txt") + "\n" + t.path("proc") + "\n" + t.path("sub") + "\n" +
                                 t.path("sub/again") + "\n" + t.path("sub/b.txt") + "\n";
    for (bool dated : {false, true})
        for (Mode mode : kModes)
            for (unsigned n : kThreadCounts) {
                SearchConditions c;
                c.root = t.path();
                c.condition = SearchCondition::Both;
                c.withAttributes = dated;
                c.threads = n;
                c.listingGivesNamesOnly = mode.namesOnly;
                c.readAheadAlways = mode.readAhead;
                // Bounds a walk that went into either mount.
                struct Bounded : WalkObserver {
                    std::size_t lines = 0;
                    void lineAdded(const SearchResult&, std::size_t) override { ++lines; }
                    bool stopRequested() override { return lines > 1000; }
                } bounded;
                SearchResult r = walkTree(c, bounded);
                std::string lines;
                for (std::size_t i = 0; i < r.paths.size(); ++i)
                    lines += std::string(r.paths[i]) + "\n";
                EXPECT_EQ(lines, expected) << (dated ? "dated" : "plain") << " at " << n << ", mode "
                                           << mode.namesOnly << mode.readAhead;
            }
}

// Entries taken away while the workers read ahead: whatever each read saw, the lines stay in walk
// order, each with its record, and the walk ends.
TEST(WalkThreads, EntriesVanishingWhileReadAheadRuns) {
    TempTree t;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 20; ++j)
            t.file("d" + std::to_string(100 + i) + "/f" + std::to_string(100 + j) + ".txt", "12345");
    SearchConditions c;
    c.root = t.path();
    c.condition = SearchCondition::Both;
    c.withAttributes = true;
    std::vector<std::string> full;
    {
        WalkObserver quiet;
        for (auto p : walkTree(c, quiet).paths)
            full.emplace_back(p);
    }
    c.readAheadAlways = true;
    for (unsigned n : kThreadCounts) {
        TempTree copy;
        fs::copy(t.path(), copy.path(), fs::copy_options::recursive);
        c.root = copy.path();
        c.threads = n;
        struct Vanish : WalkObserver {
            const TempTree* tree;
            int entered = 0;
            void folderEntered(std::string_view) override {
                // Every third folder further on goes away once the walk is under way.
                if (++entered == 3)
                    for (int i = 3; i < 30; i += 3)
                        fs::remove_all(tree->path("d" + std::to_string(100 + i)));
            }
        } obs;
        obs.tree = &copy;
        SearchResult r = walkTree(c, obs);
        ASSERT_EQ(r.attrs.size(), r.paths.size());
        EXPECT_FALSE(r.stopped);
        // A subsequence of the whole walk, relative to the copy.
        std::size_t at = 0;
        for (auto p : r.paths) {
            std::string rel = t.path() + std::string(p.substr(copy.path().size()));
            while (at < full.size() && full[at] != rel)
                ++at;
            ASSERT_LT(at, full.size()) << rel << " at " << n << " threads";
        }
        EXPECT_GE(r.paths.size(), 30u);
    }
}

TEST(WalkThreads, StopEndsTheWalkAtEveryCount) {
    TempTree t;
    for (int i = 0; i < 50; ++i)
        t.file("d" + std::to_string(100 + i) + "/sub/f.txt");
    for (unsigned n : kThreadCounts) {
        struct StopSoon : WalkObserver {
            int polls = 0;
            std::size_t added = 0;
            bool stopRequested() override { return ++polls == 5; }
            void lineAdded(const SearchResult&, std::size_t) override { ++added; }
        } obs;
        SearchConditions c;
        c.root = t.path();
        c.condition = SearchCondition::Both;
        c.threads = n;
        c.readAheadAlways = true;
        SearchResult r = walkTree(c, obs);
        EXPECT_TRUE(r.stopped) << n;
        EXPECT_EQ(obs.polls, 5) << n;
        EXPECT_EQ(obs.added, r.paths.size());
        ASSERT_FALSE(r.paths.empty());
        EXPECT_LT(r.paths.size(), 150u);
        EXPECT_EQ(std::string(r.paths[0]), t.path("d100"));
    }
}
