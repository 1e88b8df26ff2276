// darvick-cli without the Calc plug-in beside it: the office's formats say what is missing, the others
// are written as ever, and nothing of the office is loaded to start.

#include "support/run_cli.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

using darvick::test::readFile;
using darvick::test::shellQuoted;
using darvick::test::TempTree;

TEST(CliCalcPlugin, MissingPlugInIsNamedAndOtherFormatsStillWork) {
    TempTree t;
    t.file("tree/a.txt");
    // A copy of the program in a folder of its own: neither beside it nor in ../lib/darvick is a plug-in.
    std::filesystem::create_directories(t.path("bin"));
    std::filesystem::copy_file(DARVICK_CLI, t.path("bin/darvick-cli"));
    auto run = [&](const std::string& args) {
        std::string cmd = "timeout 120 " + t.path("bin/darvick-cli") + " " + args + " >" + t.path("out") +
                          " 2>" + t.path("err") + " </dev/null";
        int st = std::system(cmd.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    const std::string tree = shellQuoted(t.path("tree"));
    EXPECT_EQ(run("sheet --quiet " + tree + " -o " + shellQuoted(t.path("a.ods"))), 1);
    const std::string err = readFile(t.path("err"));
    EXPECT_NE(err.find("the Calc back end is not installed (darvick-calc.so"), std::string::npos) << err;
    EXPECT_NE(err.find(t.path("lib/darvick")), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(std::filesystem::exists(t.path("a.ods")));

    EXPECT_EQ(run("sheet --quiet " + tree + " -o " + shellQuoted(t.path("a.xlsx"))), 0)
        << readFile(t.path("err"));
    EXPECT_TRUE(std::filesystem::exists(t.path("a.xlsx")));

    // The office's libraries are the plug-in's alone.
    ASSERT_EQ(std::system(("objdump -p " + t.path("bin/darvick-cli") + " >" + t.path("needed")).c_str()), 0);
    const std::string needed = readFile(t.path("needed"));
    EXPECT_NE(needed.find("NEEDED"), std::string::npos);
    EXPECT_EQ(needed.find("libuno"), std::string::npos) << needed;
}

TEST(CliCalcPlugin, MissingOfficeIsNamed) {
    TempTree t;
    t.file("tree/a.txt");
    t.folder("no-office");
    // The office hidden in a mount namespace of the command's own; where that is not allowed, skip.
    const std::string cmd = "unshare -m sh -c " +
                            shellQuoted("mount --bind " + t.path("no-office") + " " + DARVICK_OFFICE_DIR +
                                        " 2>/dev/null || exit 99; exec timeout 120 " + DARVICK_CLI +
                                        " sheet --quiet " + t.path("tree") + " -o " + t.path("a.ods")) +
                            " >/dev/null 2>" + t.path("err") + " </dev/null";
    int st = std::system(cmd.c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) == 99 ||
        readFile(t.path("err")).find("unshare") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << readFile(t.path("err"));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    const std::string err = readFile(t.path("err"));
    EXPECT_EQ(err, std::string("darvick-cli: LibreOffice is not installed (") + DARVICK_OFFICE_DIR +
                       "/program is missing): install LibreOffice Calc to write .ods documents\n");
    EXPECT_FALSE(std::filesystem::exists(t.path("a.ods")));
}
