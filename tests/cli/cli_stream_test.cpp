// darvick-cli list on standard output: lines as the walk reaches them, and an end as soon as the
// reader goes away.

#include "support/run_cli.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

using darvick::test::readFile;
using darvick::test::TempTree;

namespace {
using darvick::test::runCli;
std::string q(const std::string& s) {
    return darvick::test::shellQuoted(s);
}

// A walk that would not end in a lifetime: "a" is the only entry at the top; below it each level holds
// two links to the next, so the tree holds 2^48 paths while no folder is ever its own ancestor.
void makeEndlessTree(const TempTree& t) {
    constexpr int kLevels = 48;
    for (int i = 1; i <= kLevels; ++i)
        t.folder("levels/" + std::to_string(i));
    t.file("levels/" + std::to_string(kLevels) + "/end.txt");
    for (int i = 0; i < kLevels; ++i) {
        std::string from = i == 0 ? t.path("top/a") : t.path("levels/" + std::to_string(i));
        std::filesystem::create_directories(from);
        for (const char* name : {"x", "y"})
            std::filesystem::create_directory_symlink(t.path("levels/" + std::to_string(i + 1)),
                                                      from + "/" + name);
    }
}

} // namespace

TEST(CliStream, ReaderGoingAwayEndsTheWalkQuietly) {
    TempTree t;
    makeEndlessTree(t);
    const std::string list = std::string(DARVICK_CLI) + " list --what both " + q(t.path("top"));
    // The timeout only keeps a walk that fails to stop from hanging the suite; 124 says it struck.
    struct Case {
        const char* what;
        std::string shell;
        int status;
    } cases[] = {
        // Ended by SIGPIPE, as find is.
        {"pipe signal", "timeout -s KILL 120 " + list, 128 + 13},
        // The signal ignored: the failed write ends it, with no message and no success.
        {"signal ignored", "trap \"\" PIPE; timeout -s KILL 120 " + list, 1},
        {"threads 1", "timeout -s KILL 120 " + list + " --threads 1", 128 + 13},
        {"null ends", "timeout -s KILL 120 " + list + " -0", 128 + 13},
    };
    for (const auto& c : cases) {
        TempTree io;
        std::string cmd = "bash -c " + q(c.shell + " 2>" + io.path("err") + " | head -c 300 >" +
                                         io.path("out") + "; echo ${PIPESTATUS[0]} >" + io.path("status"));
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.what;
        EXPECT_EQ(std::stoi(readFile(io.path("status"))), c.status) << c.what;
        EXPECT_EQ(readFile(io.path("err")), "") << c.what;
        std::string out = readFile(io.path("out"));
        const char end = std::string_view(c.what) == "null ends" ? '\0' : '\n';
        EXPECT_EQ(out.substr(0, out.find(end)), t.path("top/a")) << c.what;
        // Then the first link below it, whichever the listing gives first.
        std::string second = out.substr(out.find(end) + 1);
        EXPECT_EQ(second.substr(0, t.path("top/a/").size()), t.path("top/a/")) << c.what;
    }
}

TEST(CliStream, StreamedListIsTheFilesLines) {
    TempTree t;
    // Well past one written block, with names long enough that lines straddle the block ends.
    const std::string pad(90, 'n');
    for (int d = 0; d < 30; ++d)
        for (int f = 0; f < 60; ++f)
            t.file("d" + std::to_string(d) + "/" + pad + std::to_string(f) + ".txt", std::string(f, 'x'));
    t.file("top.txt");
    for (const char* opts : {"--what both", "--what both --with-dates", "--threads 1 --with-dates"}) {
        std::string args = "list --quiet " + std::string(opts) + " " + q(t.path());
        auto streamed = runCli(args);
        ASSERT_EQ(streamed.status, 0) << streamed.err;
        ASSERT_GT(streamed.out.size(), 200'000u);
        auto saved = runCli(args + " -o " + q(t.path("list.txt")));
        ASSERT_EQ(saved.status, 0) << saved.err;
        std::string file = readFile(t.path("list.txt"));
        std::filesystem::remove(t.path("list.txt"));
        // The file form: a byte-order mark, CR LF for LF.
        std::string expected = "\xEF\xBB\xBF";
        for (char ch : streamed.out)
            expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_EQ(file, expected) << opts;

        auto nulStreamed = runCli(args + " -0");
        auto nulSaved = runCli(args + " -0 -o " + q(t.path("list.bin")));
        ASSERT_EQ(nulSaved.status, 0) << nulSaved.err;
        EXPECT_EQ(readFile(t.path("list.bin")), nulStreamed.out) << opts;
        std::filesystem::remove(t.path("list.bin"));
    }
}

TEST(CliStream, FullOutputIsAFailureThatSaysSo) {
    TempTree t;
    t.file("a.txt");
    TempTree io;
    std::string cmd =
        std::string(DARVICK_CLI) + " list --quiet " + q(t.path()) + " >/dev/full 2>" + io.path("err");
    int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_NE(readFile(io.path("err")).find("No space left"), std::string::npos) << readFile(io.path("err"));
}
