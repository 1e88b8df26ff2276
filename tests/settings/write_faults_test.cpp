// Every file the program writes, onto a full device, into a folder it may not write, and with the
// writing process killed half-way: an error, and the old file either kept or replaced whole.

#include "explore/list_export.h"
#include "explore/walk.h"
#include "grid/grid.h"
#include "grid/grid_export.h"
#include "settings/ini_file.h"
#include "settings/list_file.h"

#include "support/temp_tree.h"

#include <algorithm>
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

// What each writer puts in place of an old file. big makes it large enough to be cut off half-way.
struct Writer {
    const char* name;
    std::function<bool(const std::string& target, bool big)> write;
};

// A search list and its grid, built once from a small tree.
struct ListAndGrid {
    TempTree t;
    SearchResult list;
    Grid grid;
    ListAndGrid() {
        for (int i = 0; i < 40; ++i)
            t.file("folder/entry" + std::to_string(i) + ".txt", "x");
        SearchConditions c;
        c.root = t.path();
        c.condition = SearchCondition::Both;
        c.withAttributes = true;
        WalkObserver quiet;
        list = walkTree(c, quiet);
        ExpandOptions o;
        o.pathField = c.root;
        ExpandObserver none;
        grid = expandGrid(list, o, none).grid;
    }
};

const ListAndGrid& listAndGrid() {
    static const ListAndGrid data;
    return data;
}

// A search list of n long lines, for the exports that must be cut off.
SearchResult longList(std::size_t n) {
    SearchResult r;
    for (std::size_t i = 0; i < n; ++i)
        r.paths.append("/srv/" + std::string(200, 'p') + "/" + std::to_string(i));
    return r;
}

std::vector<Writer> writers() {
    return {
        {"settings file",
         [](const std::string& target, bool big) {
             IniFile ini;
             ini.load(target);
             ini.writeString("Condition", "CrntFilePATH", big ? std::string(4 << 20, 'v') : "/new");
             ini.writeInt("Window02", "Left", 7); // the browser's section goes out with the same save
             return ini.save(target);
         }},
        {"list file",
         [](const std::string& target, bool big) {
             return writeListFile(target, std::vector<std::string>(big ? 100000 : 2, std::string(60, 'm')));
         }},
        {"search list",
         [](const std::string& target, bool big) {
             if (big)
                 return saveSearchList(target, longList(40000), true).empty();
             return saveSearchList(target, listAndGrid().list, true).empty();
         }},
        {"grid csv",
         [](const std::string& target, bool big) {
             if (big) {
                 // The grid refers to its list, so both are built here for the large case.
                 SearchResult list = longList(40000);
                 ExpandOptions o;
                 o.pathField = "/srv";
                 ExpandObserver none;
                 Grid grid = expandGrid(list, o, none).grid;
                 return saveGridCsv(target, grid, list, false).empty();
             }
             return saveGridCsv(target, listAndGrid().grid, listAndGrid().list, true).empty();
         }},
    };
}

const std::string kOld = "[Window]\nLeft=3\n[Window02]\nLeft=1\n[sListView]\nViewStyle=2\n";

// Names in folder other than the ones given.
std::vector<std::string> strayFiles(const std::string& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            out.push_back(name);
    }
    return out;
}

// Runs body in a child process and gives its wait status.
int inChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(WriteFaults, FullDeviceIsAnError) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/full here";
    for (const auto& w : writers())
        EXPECT_FALSE(w.write("/dev/full", false)) << w.name;
}

TEST(WriteFaults, SuccessReplacesTheOldFileWhole) {
    for (const auto& w : writers()) {
        TempTree t;
        std::string target = t.file("out", kOld);
        ASSERT_TRUE(w.write(target, false)) << w.name;
        EXPECT_NE(readFile(target), kOld) << w.name;
        EXPECT_EQ(strayFiles(t.path(), {"out"}), std::vector<std::string>{}) << w.name;
    }
}

// A file the user may write is saved even where they may not create files: in place, leaving nothing.
TEST(WriteFaults, FolderWithoutWriteRightsStillSavesAWritableFileAndLeavesNothing) {
    TempTree t;
    chmod(t.path().c_str(), 0755);
    std::string folder = t.folder("locked");
    std::string target = t.file("locked/out", kOld);
    chmod(target.c_str(), 0666);
    chmod(folder.c_str(), 0555);
    // Root writes anywhere: the writers run in a child that has given its rights away.
    for (const auto& w : writers()) {
        int status = inChild([&] {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return 3;
            return w.write(target, false) ? 1 : 0;
        });
        ASSERT_TRUE(WIFEXITED(status)) << w.name;
        EXPECT_EQ(WEXITSTATUS(status), 1) << w.name << ": not written";
        EXPECT_NE(readFile(target), kOld) << w.name;
        EXPECT_EQ(strayFiles(folder, {"out"}), std::vector<std::string>{}) << w.name;
    }
}

TEST(WriteFaults, KilledWhileWritingKeepsTheOldFile) {
    for (const auto& w : writers()) {
        TempTree t;
        std::string target = t.file("out", kOld);
        // A file size limit kills the writer (SIGXFSZ) in the middle of its output, as a kill at the
        // close step would: the old file must still be there, whole.
        int status = inChild([&] {
            signal(SIGXFSZ, SIG_DFL);
            struct rlimit noCore {
                0, 0
            };
            setrlimit(RLIMIT_CORE, &noCore);
            struct rlimit limit {
                256 * 1024, 256 * 1024
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            w.write(target, true);
            return 0;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << w.name << " finished: its output was not large enough";
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << w.name;
        EXPECT_EQ(readFile(target), kOld) << w.name;
        // What it got to write stays under its temporary name, never under the target's.
        for (const auto& stray : strayFiles(t.path(), {"out"}))
            EXPECT_EQ(stray.rfind(".out.", 0), 0u) << w.name << ": " << stray;
    }
}
