// darvick-cli grid, run as a user runs it: the same bytes as the window's export.

#include "explore/walk.h"
#include "grid/grid_export.h"
#include "platform/path_rules.h"
#include "support/run_cli.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::TempTree;

namespace {
using Run = darvick::test::CliRun;
Run run(const std::string& args) {
    return darvick::test::runCli(args);
}
std::string q(const std::string& s) {
    return darvick::test::shellQuoted(s);
}

// What the window saves for the same walk and layout.
std::string windowExport(const TempTree& t, const std::string& root, ExMode mode, bool withDates) {
    // Repeats the window's steps for one layout: walk folders and files from the root, expand,
    // then save with saveGridCsv. The dates flag drives the walk's attributes, the level copy and
    // the date column together, as --with-dates does.
    SearchConditions c;
    c.root = root;
    c.condition = SearchCondition::Both;
    c.withAttributes = withDates;
    WalkObserver quiet;
    SearchResult list = walkTree(c, quiet);
    ExpandOptions o;
    o.layout = mode;
    o.levelCopy = withDates;
    o.parentField = paths::parentField(root);
    ExpandObserver none;
    auto res = expandGrid(list, o, none);
    std::string target = t.path("window.csv");
    // An empty string from saveGridCsv means the file was written; any other text is the reason it
    // was not.
    EXPECT_EQ(saveGridCsv(target, res.grid, list, withDates), "");
    return readFile(target);
}
} // namespace

TEST(CliGrid, SameBytesAsTheWindowExport) {
    TempTree t;
    t.file("Archive/Invoices/2023.csv", "x");
    t.file("Archive/read me.txt", "y");
    // A comma, a space and a double quote in the names make the CSV quoting part of the compared
    // bytes.
    t.file("Archive/a,b/c\"d.txt", "z");
    std::string root = t.path("Archive");
    struct Case {
        std::string layout;
        ExMode mode;
        bool dates;
    };
    const Case cases[] = {
        {"all", ExMode::AllData, false}, {"tree", ExMode::Tree, true}, {"branch", ExMode::Branch, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string args =
            "grid --quiet --what both --layout " + c.layout + (c.dates ? " --with-dates " : " ");
        std::string out = t.path("cli.csv");
        auto r = run(args + q(root) + " -o " + q(out));
        // With -o the CSV goes only to the file, so standard output stays empty.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        std::string expected = windowExport(t, root, c.mode, c.dates);
        EXPECT_EQ(readFile(out), expected);

        r = run(args + q(root));
        ASSERT_EQ(r.status, 0) << r.err;
        std::string lf;
        // Without -o the stream form is expected: skip the three-byte mark the saved file starts
        // with and drop every carriage return, so CRLF becomes LF.
        for (std::size_t i = 3; i < expected.size(); ++i)
            if (expected[i] != '\r')
                lf += expected[i];
        EXPECT_EQ(r.out, lf);
    }
}

TEST(CliGrid, UsageAndFailures) {
    TempTree t;
    t.file("a.txt");
    // Status 2 marks a usage error such as an unknown layout or link choice. Status 1 marks a run
    // that fails, with its reason on standard error.
    EXPECT_EQ(run("grid --layout sideways " + q(t.path())).status, 2);
    EXPECT_EQ(run("grid --links somewhere " + q(t.path())).status, 2);
    auto r = run("grid --quiet " + q(t.path("missing")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("search root not found"), std::string::npos) << r.err;
    r = run("grid --quiet " + q(t.path()) + " -o " + q(t.path("no/such/x.csv")));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
}
