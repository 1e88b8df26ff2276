// darvick-cli list, run as a user runs it.

#include "support/run_cli.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using darvick::test::readFile;
using darvick::test::TempTree;

namespace {
using Run = darvick::test::CliRun;
// Runs darvick-cli with args; the CliRun it returns carries the exit status, stdout and stderr the
// tests check.
Run run(const std::string& args) {
    return darvick::test::runCli(args);
}
// Shell-quotes s, so paths with spaces or line breaks reach the program as one argument.
std::string q(const std::string& s) {
    return darvick::test::shellQuoted(s);
}
} // namespace

// Without --what only files are listed, one per line on stdout with a bare line feed. --what both
// adds the folder b, and output to a file leaves stdout empty and gains a UTF-8 byte-order mark
// and CRLF line ends.
TEST(CliList, StdoutAndFile) {
    TempTree t;
    t.file("b/a.txt");
    t.file("a.txt");
    auto r = run("list --quiet " + q(t.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, t.path("a.txt") + "\n" + t.path("b/a.txt") + "\n");

    r = run("list --what both " + q(t.path()) + " -o " + q(t.path("out.txt")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(t.path("out.txt")),
              "\xEF\xBB\xBF" + t.path("a.txt") + "\r\n" + t.path("b") + "\r\n" + t.path("b/a.txt") + "\r\n");

    // A named pipe is written in place, as a shell's process substitution needs; the window refuses one.
    ASSERT_EQ(mkfifo(t.path("pipe").c_str(), 0600), 0);
    // The program runs in the background writing into the pipe while cat drains it; wait $! gives
    // the program's exit status, and timeout bounds cat if nothing is written.
    r = run("list --quiet " + q(t.path("b")) + " -o " + q(t.path("pipe")) + " & timeout 60 cat " +
            q(t.path("pipe")) + " >" + q(t.path("piped.txt")) + "; wait $!");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(t.path("piped.txt")), "\xEF\xBB\xBF" + t.path("b/a.txt") + "\r\n");

    // A line that starts with the path followed by " -- " is an entry with its dates; --exclude b
    // must drop everything under b.
    r = run("list --with-dates --target '*.txt' --exclude b " + q(t.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(t.path("a.txt") + " -- ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(t.path("b/a.txt")), std::string::npos) << r.out;
}

// Each path, the last one too, is followed by exactly one NUL byte and no line feed, so a name
// holding a line break comes out as one entry.
TEST(CliList, NullEndsEveryPathSoLineBreaksInNamesStayWhole) {
    TempTree t;
    t.file("two\nlines.txt");
    t.file("z.txt");
    const std::string want = t.path("two\nlines.txt") + std::string(1, '\0') + t.path("z.txt") + '\0';
    for (const char* flag : {"-0", "--null"}) {
        auto r = run(std::string("list --quiet ") + flag + " " + q(t.path()));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want) << flag;
    }
    // Into a file: the same bytes, with no byte-order mark.
    auto r = run("list --quiet -0 " + q(t.path()) + " --target '*.txt' -o " + q(t.path("out.bin")));
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole file must equal want byte for byte, so any line-end rewriting would fail it as
    // well.
    EXPECT_EQ(readFile(t.path("out.bin")), want);
    // The dates stay on the entry they belong to.
    r = run("list --quiet -0 --with-dates --target z.txt " + q(t.path()));
    EXPECT_EQ(r.out.rfind(t.path("z.txt") + " -- ", 0), 0u) << r.out;
    // The entry ends in NUL, and no line feed appears anywhere, dates included.
    EXPECT_EQ(r.out.back(), '\0');
    EXPECT_EQ(r.out.find('\n'), std::string::npos);
}

// Overwriting an existing list must rewrite that same file: its permission bits 0640 stay, and the
// second hard link sees the new content, which a new file renamed into place would not give.
TEST(CliList, ReplacedListKeepsItsModeAndSecondName) {
    TempTree t;
    t.file("tree/a.txt");
    std::string out = t.file("out/list.txt", "old");
    chmod(out.c_str(), 0640);
    ASSERT_EQ(link(out.c_str(), t.path("out/same list.txt").c_str()), 0);
    auto r = run("list --quiet " + q(t.path("tree")) + " -o " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = "\xEF\xBB\xBF" + t.path("tree/a.txt") + "\r\n";
    EXPECT_EQ(readFile(out), expected);
    EXPECT_EQ(readFile(t.path("out/same list.txt")), expected);
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_nlink, 2u);
}

// Run-time failures exit 1 and usage errors exit 2. In every case the message names the problem
// and o.txt is never created, even when -o was given. The cases show that 0 and 257 threads are
// both refused.
TEST(CliList, FailuresSayOneLineAndLeaveNoFile) {
    TempTree t;
    t.file("a.txt");
    struct Case {
        std::string args;
        int status;
        std::string needle;
    };
    const Case cases[] = {
        {"list --target '[ab' " + q(t.path()) + " -o " + q(t.path("o.txt")), 1, "malformed mask"},
        {"list " + q(t.path("missing")) + " -o " + q(t.path("o.txt")), 1, "not found"},
        {"list " + q(t.path()) + " -o " + q(t.path("no/dir/o.txt")), 1, "cannot create"},
        {"list --what everything " + q(t.path()), 2, "--what"},
        {"list --threads 0 " + q(t.path()) + " -o " + q(t.path("o.txt")), 2, "--threads"},
        {"list --threads 257 " + q(t.path()) + " -o " + q(t.path("o.txt")), 2, "--threads"},
        {"list", 2, "ROOT"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(t.path("o.txt"))) << c.args;
    }
}

// Thirty-seven lines: top.txt plus, for each of the twelve folders, dN, dN/e and the file inside,
// so 1 + 12 × 3.
TEST(CliList, EveryThreadCountWritesTheSameList) {
    TempTree t;
    for (int i = 0; i < 12; ++i)
        t.file("d" + std::to_string(i) + "/e/f" + std::to_string(i) + ".txt", std::string(i, 'x'));
    t.file("top.txt");
    auto one = run("list --quiet --what both --with-dates --threads 1 " + q(t.path()));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 37);
    // Output must be byte-identical for every thread count tried, and for the default below, so
    // the order of entries cannot depend on scheduling.
    for (const char* n : {"2", "16", "256"}) {
        auto many =
            run("list --quiet --what both --with-dates --threads " + std::string(n) + " " + q(t.path()));
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_EQ(many.out, one.out) << n << " threads";
    }
    EXPECT_EQ(run("list --quiet --what both --with-dates " + q(t.path())).out, one.out);
}

// With no other option the conditions in the settings file and the exclude-name list beside it
// apply: folders are listed along with files and b.tmp is left out.
TEST(CliList, SettingsGiveTheWindowsConditions) {
    TempTree t;
    t.file("tree/a.txt");
    t.file("tree/b.tmp");
    t.file("tree/sub/c.txt");
    t.file("cfg/darvick.ini", "[Condition]\r\nBrowsIndx=2\r\nExcludeMask=1\r\n");
    t.file("cfg/$Exclude_Name.Txt", "\xEF\xBB\xBF*.tmp\r\n");
    auto r = run("list --quiet --settings " + q(t.path("cfg/darvick.ini")) + " " + q(t.path("tree")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              t.path("tree/a.txt") + "\n" + t.path("tree/sub") + "\n" + t.path("tree/sub/c.txt") + "\n");
    // An option on the command line wins over the saved condition.
    r = run("list --quiet --what files --settings " + q(t.path("cfg/darvick.ini")) + " " + q(t.path("tree")));
    EXPECT_EQ(r.out, t.path("tree/a.txt") + "\n" + t.path("tree/sub/c.txt") + "\n");
    // A --settings file that does not exist is a run-time failure, status 1.
    r = run("list --settings " + q(t.path("cfg/missing.ini")) + " " + q(t.path("tree")));
    EXPECT_EQ(r.status, 1);
}
