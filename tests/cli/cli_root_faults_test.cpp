// darvick-cli given search roots that are no folder it can read: it answers and ends, never waits.

#include "support/run_cli.h"
#include "support/temp_tree.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using darvick::test::CliRun;
using darvick::test::readFile;
using darvick::test::shellQuoted;
using darvick::test::TempTree;

namespace {

// Runs darvick-cli under a bound, so that a program that blocks ends with status 124 instead of
// hanging the test; prefix may run it as another user.
CliRun runBounded(const std::string& args, const std::string& prefix = {}) {
    TempTree io;
    chmod(io.path().c_str(), 0777);
    std::string cmd = "timeout 60 " + prefix + std::string(DARVICK_CLI) + " " + args + " </dev/null >" +
                      io.path("out") + " 2>" + io.path("err");
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, readFile(io.path("out")), readFile(io.path("err"))};
}

} // namespace

TEST(CliRootFaults, PipesDevicesAndDanglingLinks) {
    TempTree t;
    t.file("a.txt");
    ASSERT_EQ(mkfifo(t.path("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(t.path("gone"), t.path("dangling"));
    const std::string pipe = shellQuoted(t.path("pipe"));
    struct Case {
        std::string args;
        int status;
        std::string outStart;
        std::string errNeedle;
    };
    const Case cases[] = {
        // A pipe or a device named as the root is one entry of its folder, as a file would be; it is
        // never opened, so nothing waits for a writer.
        {"list --quiet " + pipe, 0, t.path("pipe") + "\n", ""},
        {"list --quiet --with-dates " + pipe, 0, t.path("pipe") + " -- ", ""},
        {"grid --quiet " + pipe, 0, "s/n,D/F", ""},
        {"list --quiet --what folders " + pipe, 0, "", ""},
        {"list --quiet /dev/null", 0, "/dev/null\n", ""},
        {"list --quiet " + shellQuoted(t.path("dangling")), 1, "", "a link to something that does not exist"},
        // A pipe in place of the settings file is no settings file, and is not waited on either.
        {"list --quiet --settings " + pipe + " " + shellQuoted(t.path()), 1, "", "cannot read settings file"},
    };
    for (const auto& c : cases) {
        CliRun r = runBounded(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << c.args << "\n" << r.out;
        EXPECT_NE(r.err.find(c.errNeedle), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST(CliRootFaults, RootWithoutReadRightsIsAFailureNotAnEmptyList) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run darvick-cli as a user without rights";
    if (std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is not installed";
    TempTree t;
    chmod(t.path().c_str(), 0755);
    t.file("shut/a.txt");
    t.file("open/sub/b.txt");
    chmod(t.path("shut").c_str(), 0);
    chmod(t.path("open/sub").c_str(), 0);
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    for (const std::string& root : {t.path("shut"), t.path("shut/*.txt")}) {
        CliRun r = runBounded("list --quiet " + shellQuoted(root), nobody);
        EXPECT_EQ(r.status, 1) << root << "\n" << r.err;
        EXPECT_NE(r.err.find("cannot read search root"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A folder below the root that can't be read stays silent unless asked for.
    CliRun r = runBounded("list --quiet --what both " + shellQuoted(t.path("open")), nobody);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, t.path("open/sub") + "\n");
    EXPECT_EQ(r.err, "");
    r = runBounded("list --quiet --verbose " + shellQuoted(t.path("open")), nobody);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cannot read " + t.path("open/sub")), std::string::npos) << r.err;
}
