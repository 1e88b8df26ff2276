/*
 * Checks expandGrid, which turns a walked SearchResult into a Grid: a header row of "s/n", "D/F"
 * and level ordinals, then one row per list line. Each row holds its serial number, a marker that
 * is "D" only when the path is a folder on disk as the row is built, and its path split into one
 * level per column. AllData writes every level, Tree blanks the levels a row shares with the row
 * above, and Branch also puts a └ mark in the blanked column just left of the first level shown.
 * ExpandOptions add hyperlinks, absolute or relative to a link base, and per-column size totals
 * when levelCopy is set. Lists come either from walking a real temporary tree or from bare strings
 * that name nothing on disk, so the markers of the latter are all "F".
 */
#include "grid/grid.h"

#include "explore/walk.h"
#include "platform/path_rules.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace darvick;
using darvick::test::TempTree;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Copies every cell, the header row included, into plain strings so whole grids compare with one
// EXPECT_EQ.
Rows cells(const Grid& g) {
    Rows out;
    for (std::size_t r = 0; r < g.rowCount(); ++r) {
        out.emplace_back();
        for (std::size_t c = 0; c < g.columnCount(); ++c)
            out.back().push_back(g.cell(r, c).str());
    }
    return out;
}

// Builds a list from bare strings without walking; none of the entries needs to exist.
SearchResult listOf(std::vector<std::string> paths) {
    SearchResult r;
    for (const auto& p : paths)
        r.paths.append(p);
    return r;
}

// Callers that leave the options at their defaults get no links, as the links test checks at its
// end.
ExpandResult expand(const SearchResult& list, ExpandOptions o = {}) {
    ExpandObserver quiet;
    return expandGrid(list, o, quiet);
}

ExpandOptions layout(ExMode m) {
    ExpandOptions o;
    o.layout = m;
    return o;
}

// The three-entry archive: a folder with one file inside and a file beside it, below the tree's root.
struct Archive {
    TempTree t;
    SearchResult list;
    std::vector<std::string> prefix; // the levels of the tree's own root
    // Walks with attributes so the files' sizes are known for the totals; the walk yields three
    // lines: Invoices, its 2023.csv, then readme.txt.
    Archive() {
        // 5000 and 3000 bytes come to 4 and 2 whole KiB, the totals checked in the worked example.
        t.file("Archive/Invoices/2023.csv", std::string(5000, 'x'));
        t.file("Archive/readme.txt", std::string(3000, 'y'));
        SearchConditions c;
        c.root = t.path("Archive");
        c.condition = SearchCondition::Both;
        c.withAttributes = true;
        WalkObserver quiet;
        list = walkTree(c, quiet);
        // The prefix is the levels of the temporary folder above Archive, which every line of the
        // walk starts with.
        std::string root = t.path();
        for (auto l : paths::splitLevels(root))
            prefix.emplace_back(l);
    }
    // The expected grid: "P" stands for the root's levels written out, "-" for them left blank.
    Rows expected(const Rows& rows) const {
        // Expands each shorthand cell, so a six-cell row becomes prefix.size() + 5 cells, the
        // grid's width.
        Rows out;
        for (const auto& row : rows) {
            out.emplace_back();
            for (const auto& cell : row) {
                if (cell == "P")
                    out.back().insert(out.back().end(), prefix.begin(), prefix.end());
                else if (cell == "-")
                    out.back().insert(out.back().end(), prefix.size(), "");
                else
                    out.back().push_back(cell);
            }
        }
        return out;
    }
    // One ordinal per level column: the prefix levels plus Archive, Invoices and 2023.csv.
    Rows header() const {
        Rows h{{"s/n", "D/F"}};
        for (std::size_t c = 1; c <= prefix.size() + 3; ++c)
            h[0].push_back(levelOrdinal(c));
        return h;
    }
};

} // namespace

TEST(Expand, WorkedExampleInEveryLayout) {
    Archive a;
    // The root itself is not a line: only the folder Invoices and the two files.
    ASSERT_EQ(a.list.paths.size(), 3u);
    struct Case {
        ExMode mode;
        Rows rows;
    };
    // In Branch the mark's length follows the blanked name: "Invoices" has eight characters and
    // gets two dashes, "Archive" has seven and gets one.
    const Case cases[] = {
        {ExMode::AllData,
         {{"1", "D", "P", "Archive", "Invoices", ""},
          {"2", "F", "P", "Archive", "Invoices", "2023.csv"},
          {"3", "F", "P", "Archive", "readme.txt", ""}}},
        {ExMode::Tree,
         {{"1", "D", "P", "Archive", "Invoices", ""},
          {"2", "F", "-", "", "", "2023.csv"},
          {"3", "F", "-", "", "readme.txt", ""}}},
        {ExMode::Branch,
         {{"1", "D", "P", "Archive", "Invoices", ""},
          {"2", "F", "-", "", "└──", "2023.csv"},
          {"3", "F", "-", "└─", "readme.txt", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ExpandOptions o = layout(c.mode);
        o.hyperlinks = true;
        o.relativeLinks = true;
        // locNum 1 takes the parent field as the link base, so each link starts at Archive's
        // parent, hence "./Archive/".
        o.locNum = 1;
        o.pathField = a.t.path("Archive");
        o.parentField = a.t.path();
        // levelCopy makes the expansion keep the size totals checked at the end.
        o.levelCopy = true;
        ExpandResult res = expand(a.list, o);
        const Grid& g = res.grid;
        EXPECT_FALSE(res.stopped);
        // The row count field is the number of data rows as text.
        EXPECT_EQ(res.rowCountField, "3");
        EXPECT_EQ(g.mode(), c.mode);
        // Five columns besides the prefix: s/n, D/F, Archive, Invoices and 2023.csv.
        EXPECT_EQ(g.columnCount(), a.prefix.size() + 5);
        Rows want = a.header();
        for (auto& row : a.expected(c.rows))
            want.push_back(row);
        EXPECT_EQ(cells(g), want);

        // rowCells gives what cell() gives.
        RowCells rc;
        // rowCells refills one reusable RowCells per row; its cells must match cell() column by
        // column, header included.
        for (std::size_t r = 0; r < g.rowCount(); ++r) {
            g.rowCells(r, rc);
            std::vector<std::string> got(rc.cells.begin(), rc.cells.end());
            EXPECT_EQ(got, want[r]);
        }

        // One link per data row, in list order, the same in every layout.
        ASSERT_EQ(g.links().size(), 3u);
        EXPECT_EQ(g.links()[0], "./Archive/Invoices");
        EXPECT_EQ(g.links()[1], "./Archive/Invoices/2023.csv");
        EXPECT_EQ(g.links()[2], "./Archive/readme.txt");

        // Totals have one slot more than the grid has columns, and slot 0 is the sum. Sizes count
        // as whole KiB rounded down: 5000 bytes give 4 and 3000 give 2, so the sum is 6, and the
        // folder adds nothing.
        std::vector<std::int64_t> totals(g.columnCount() + 1, 0);
        totals[0] = 6;
        totals[a.prefix.size() + 1] = 2; // readme.txt's column
        totals[a.prefix.size() + 2] = 4; // 2023.csv's column
        EXPECT_EQ(g.sumFSize(), totals);
    }
}

TEST(Expand, WorkedExampleInPosixFormFromTheRoot) {
    // The same entries right below the file-system root: level 1 reads "/". Nothing exists there, so
    // every marker is "F".
    auto list = listOf({"/Archive/Invoices", "/Archive/Invoices/2023.csv", "/Archive/readme.txt"});
    // Four level ordinals: "/", Archive, Invoices and 2023.csv.
    Rows head{{"s/n", "D/F", "1st", "2nd", "3rd", "4th"}};
    Rows all = head, tree = head, branch = head;
    for (auto row : Rows{{"1", "F", "/", "Archive", "Invoices", ""},
                         {"2", "F", "/", "Archive", "Invoices", "2023.csv"},
                         {"3", "F", "/", "Archive", "readme.txt", ""}})
        all.push_back(row);
    for (auto row : Rows{{"1", "F", "/", "Archive", "Invoices", ""},
                         {"2", "F", "", "", "", "2023.csv"},
                         {"3", "F", "", "", "readme.txt", ""}})
        tree.push_back(row);
    for (auto row : Rows{{"1", "F", "/", "Archive", "Invoices", ""},
                         {"2", "F", "", "", "└──", "2023.csv"},
                         {"3", "F", "", "└─", "readme.txt", ""}})
        branch.push_back(row);
    EXPECT_EQ(cells(expand(list, layout(ExMode::AllData)).grid), all);
    EXPECT_EQ(cells(expand(list, layout(ExMode::Tree)).grid), tree);
    EXPECT_EQ(cells(expand(list, layout(ExMode::Branch)).grid), branch);

    // With the link base "/" and locNum 1, every link is taken relative to the file-system root.
    ExpandOptions o;
    o.hyperlinks = true;
    o.relativeLinks = true;
    o.locNum = 1;
    o.pathField = "/Archive";
    o.parentField = "/";
    auto res = expand(list, o);
    EXPECT_EQ(res.grid.links()[0], "./Archive/Invoices");
    EXPECT_EQ(res.grid.links()[2], "./Archive/readme.txt");
}

TEST(Expand, LinksAbsoluteOrRelativeToTheLinkBase) {
    auto list = listOf({"/data/Archive/a.txt", "/data/Archive/b/c.txt", "/elsewhere/x"});
    struct Case {
        bool relative;
        int locNum;
        std::string parentField;
        std::vector<std::string> links;
    };
    // locNum 1 uses the parent field as the base; locNum 2 uses that field's own parent. A line
    // outside the base stays absolute, as "/elsewhere/x" does with base "/data/", while base "/"
    // (locNum 2 from "/data") turns it into "./elsewhere/x". A trailing separator on the field
    // changes nothing.
    const Case cases[] = {
        {false, 1, "/data", {"/data/Archive/a.txt", "/data/Archive/b/c.txt", "/elsewhere/x"}},
        {true, 1, "/data", {"./Archive/a.txt", "./Archive/b/c.txt", "/elsewhere/x"}},
        {true, 1, "/data/", {"./Archive/a.txt", "./Archive/b/c.txt", "/elsewhere/x"}},
        // Searching from the parent-folder field: links start at that folder's own parent.
        {true, 2, "/data/Archive", {"./Archive/a.txt", "./Archive/b/c.txt", "/elsewhere/x"}},
        {true, 2, "/data/Archive/", {"./Archive/a.txt", "./Archive/b/c.txt", "/elsewhere/x"}},
        {true, 2, "/data", {"./data/Archive/a.txt", "./data/Archive/b/c.txt", "./elsewhere/x"}},
        // A field typed with doubled separators names the same folder as the walk's lines.
        {true, 1, "//data//", {"./Archive/a.txt", "./Archive/b/c.txt", "/elsewhere/x"}},
        {true, 2, "/data//Archive", {"./Archive/a.txt", "./Archive/b/c.txt", "/elsewhere/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parentField + " " + std::to_string(c.locNum));
        ExpandOptions o;
        o.hyperlinks = true;
        o.relativeLinks = c.relative;
        o.locNum = c.locNum;
        o.parentField = c.parentField;
        auto res = expand(list, o);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < res.grid.links().size(); ++i)
            got.push_back(res.grid.links()[i]);
        EXPECT_EQ(got, c.links);
    }
    // Without hyperlinks no links are stored at all.
    EXPECT_TRUE(expand(list).grid.links().empty());

    // A list walked from a relative root: absolute links name its entries from the working folder.
    ExpandOptions o;
    o.hyperlinks = true;
    // The working folder is what relative list lines are resolved against.
    o.workingFolder = "/home/u";
    // A leading "./" and doubled separators are dropped, so ".//y" becomes "/home/u/y"; an
    // absolute line is left as it is.
    auto relativeList = listOf({"Archive/a.txt", "./x/b.txt", ".//y", "/elsewhere/x"});
    auto res = expand(relativeList, o);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < res.grid.links().size(); ++i)
        got.push_back(res.grid.links()[i]);
    EXPECT_EQ(got, (std::vector<std::string>{"/home/u/Archive/a.txt", "/home/u/x/b.txt", "/home/u/y",
                                             "/elsewhere/x"}));

    // Relative links of such a list start at the root's parent, named from the working folder too,
    // whether the root had a folder part or none (its parent field then empty).
    for (const char* parentField : {"", "."}) {
        SCOPED_TRACE(parentField);
        o.relativeLinks = true;
        o.parentField = parentField;
        auto rel = expand(relativeList, o);
        got.clear();
        for (std::size_t i = 0; i < rel.grid.links().size(); ++i)
            got.push_back(rel.grid.links()[i]);
        EXPECT_EQ(got, (std::vector<std::string>{"./Archive/a.txt", "./x/b.txt", "./y", "/elsewhere/x"}));
        // The base is the folder the relative links are taken from, with a trailing separator.
        EXPECT_EQ(rel.grid.links().base(), "/home/u/");
    }
}

// A root typed with doubled separators: every row's levels spell its list line, whatever the layout
// the grid is then read in, and relative links still start at the root's parent.
TEST(Expand, DoubledSeparatorsInTheRootGiveRowsThatSpellTheirLines) {
    TempTree t;
    t.file("a/b/x.txt");
    t.file("a/y.txt");
    // Inserting "/" after the temporary root and appending "//" gives a root of the form
    // "<tmp>//a//".
    const std::string typed = t.path("a").insert(t.path().size(), "/") + "//";
    // Walks with one thread and with four; both lists must expand the same way.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        SearchConditions c;
        c.root = typed;
        c.condition = SearchCondition::Both;
        c.threads = threads;
        WalkObserver quiet;
        SearchResult list = walkTree(c, quiet);
        ASSERT_EQ(list.paths.size(), 3u);
        ExpandOptions o;
        o.hyperlinks = o.relativeLinks = true;
        o.pathField = typed;
        o.parentField = paths::parentField(typed);
        auto res = expand(list, o);
        // Rejoin each row's levels with one "/" between them, none after the leading "/" level,
        // stopping at the first empty cell.
        for (std::size_t r = 1; r < res.grid.rowCount(); ++r) {
            std::string spelled;
            for (std::size_t col = 2; col < res.grid.columnCount(); ++col) {
                std::string level = res.grid.cell(r, col).str();
                if (level.empty())
                    break;
                if (!spelled.empty() && spelled.back() != '/')
                    spelled += '/';
                spelled += level;
            }
            EXPECT_EQ(spelled, list.paths[r - 1]);
            // Relative links start at the parent of the root "a", so each begins "./a/".
            EXPECT_EQ(res.grid.links()[r - 1].substr(0, 4), "./a/") << res.grid.links()[r - 1];
        }
    }
}

TEST(Expand, ColumnCountFollowsTheDeepestEntry) {
    auto deep = listOf({"/a/b/c/d/e.txt", "/a/x.txt"});
    auto g = expand(deep).grid;
    // Six levels ("/", a, b, c, d, e.txt) plus the s/n and D/F columns.
    EXPECT_EQ(g.columnCount(), 2u + 6u);
    EXPECT_EQ(g.cell(0, 7).str(), "6th");

    // A new, shallower expansion comes out narrower; never fewer than three columns.
    auto shallow = listOf({"/x.txt"});
    auto root = listOf({"/"});
    // "/x.txt" has two levels and "/" alone has one, giving four and three columns.
    EXPECT_EQ(expand(shallow).grid.columnCount(), 4u);
    EXPECT_EQ(expand(root).grid.columnCount(), 3u);

    // Right below the root: "/" in column 2, the name in column 3.
    auto top = expand(shallow).grid;
    EXPECT_EQ(top.cell(1, 2).str(), "/");
    EXPECT_EQ(top.cell(1, 3).str(), "x.txt");
}

TEST(Expand, LevelsAreComparedByTheirWholePrefix) {
    // "a/bc" and "ab/c" hold the same characters once the separators go; comparing whole prefixes
    // still shows "ab" and "c" in row 2.
    auto list = listOf({"/R/a/bc/f1", "/R/ab/c/f2"});
    auto tree = cells(expand(list, layout(ExMode::Tree)).grid);
    EXPECT_EQ(tree[2], (std::vector<std::string>{"2", "F", "", "", "ab", "c", "f2"}));
    auto branch = cells(expand(list, layout(ExMode::Branch)).grid);
    // The mark sits in R's column; a one-character name gets no dash.
    EXPECT_EQ(branch[2], (std::vector<std::string>{"2", "F", "", "└", "ab", "c", "f2"}));
}

TEST(Expand, BranchMarkGrowsWithTheParentName) {
    struct Case {
        std::string parent;
        std::string mark;
    };
    // The cases fit one dash per four characters of the parent name, rounded down: 3 characters
    // give none, 7 give one, 8 give two and 12 give three.
    const Case cases[] = {
        {"abc", "└"},        {"abcd", "└─"},           {"abcdefg", "└─"},
        {"abcdefgh", "└──"}, {"abcdefghijkl", "└───"}, {"日本語の名前", "└─"}, // characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        auto list = listOf({"/" + c.parent, "/" + c.parent + "/f"});
        auto rows = cells(expand(list, layout(ExMode::Branch)).grid);
        EXPECT_EQ(rows[1][2], "/"); // the first data row never has a mark
        // The mark sits in the parent's column, just left of the name "f".
        EXPECT_EQ(rows[2][3], c.mark);
        EXPECT_EQ(rows[2][4], "f");
    }
}

TEST(Expand, RowsThatBreakTheNestingStillFollowTheLevelKeys) {
    // Not an order a walk makes, but each level is still compared with the latest row that reached it:
    // in row 3, level "/a/b" differs from "/a/x" while "/a/b/c" equals row 1's key, so "c" is left
    // blank and gets a mark of its own.
    auto list = listOf({"/a/b/c", "/a/x", "/a/b/c/d"});
    auto rows = cells(expand(list, layout(ExMode::Branch)).grid);
    EXPECT_EQ(rows[3], (std::vector<std::string>{"3", "F", "", "└", "b", "└", "d"}));
}

TEST(Expand, ProgressPointsAndStop) {
    // Records each row progress reports; with stopAt set, it asks to stop once the latest reported
    // row reaches stopAt.
    struct Recorder : ExpandObserver {
        std::vector<std::size_t> rows;
        std::size_t stopAt = 0;
        void progress(std::size_t row, std::size_t total) override {
            rows.push_back(row);
            EXPECT_GT(total, 0u);
        }
        bool stopRequested() override { return stopAt != 0 && rows.back() >= stopAt; }
    };
    struct Case {
        std::size_t n, step, points;
    };
    // progressStep is 2 below 500 rows, 10 up to 1499 and 20 from 1500. Points fall on rows 1, 1 +
    // step, 1 + 2·step and so on, plus the last row: 500 rows report 1, 11, …, 491 (50 points) and
    // then 500, so 51.
    const Case cases[] = {{1, 2, 1}, {499, 2, 250}, {500, 10, 51}, {1499, 10, 151}, {1500, 20, 76}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(progressStep(c.n), c.step);
        SearchResult list;
        for (std::size_t i = 0; i < c.n; ++i)
            list.paths.append("/nowhere/f" + std::to_string(i));
        Recorder rec;
        auto res = expandGrid(list, {}, rec);
        EXPECT_EQ(rec.rows.size(), c.points);
        EXPECT_EQ(rec.rows.front(), 1u);
        EXPECT_EQ(rec.rows.back(), c.n);
        if (c.n > 1) {
            EXPECT_EQ(rec.rows[1], 1 + c.step);
        }
        // The row count includes the header row.
        EXPECT_EQ(res.grid.rowCount(), c.n + 1);
    }

    SearchResult list;
    // Thirty rows at step 2 report rows 1, 3, …, 11; the stop request seen at row 11 leaves ten
    // rows built.
    for (int i = 0; i < 30; ++i)
        list.paths.append("/nowhere/sub/f" + std::to_string(i));
    Recorder rec;
    rec.stopAt = 11;
    ExpandOptions o;
    o.hyperlinks = true;
    o.levelCopy = true;
    auto res = expandGrid(list, o, rec);
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(res.rowsBuilt, 10u);
    // A stopped expansion leaves the row count field empty, the grid blank and no totals, while
    // the ten links made so far remain.
    EXPECT_EQ(res.rowCountField, "");
    EXPECT_TRUE(res.grid.blank());
    EXPECT_EQ(res.grid.rowCount(), 12u); // the rows built, the header and the one kept ahead
    EXPECT_EQ(res.grid.cell(0, 0).str(), "");
    EXPECT_EQ(res.grid.cell(3, 3).str(), "");
    EXPECT_EQ(res.grid.links().size(), 10u);
    EXPECT_TRUE(res.grid.sumFSize().empty());
}

// Only the header row remains, blank, and with no levels the grid has its minimum of three
// columns; the totals are four zeros, one per column plus the sum slot.
TEST(Expand, EmptyListLeavesOneBlankRow) {
    SearchResult empty;
    ExpandOptions o;
    o.levelCopy = true;
    auto res = expand(empty, o);
    EXPECT_FALSE(res.stopped);
    EXPECT_EQ(res.rowCountField, "0");
    EXPECT_EQ(res.grid.rowCount(), 1u);
    EXPECT_EQ(res.grid.columnCount(), 3u);
    EXPECT_TRUE(res.grid.blank());
    EXPECT_EQ(res.grid.cell(0, 0).str(), "");
    EXPECT_EQ(res.grid.sumFSize(), (std::vector<std::int64_t>{0, 0, 0, 0}));
}

TEST(Expand, TotalsCountFilesInTheirNameColumnAndRepeat) {
    Archive a;
    a.t.file("Archive/tiny.txt", std::string(1023, 'z'));
    SearchConditions c;
    c.root = a.t.path("Archive");
    c.condition = SearchCondition::Both;
    c.withAttributes = true;
    WalkObserver quiet;
    SearchResult list = walkTree(c, quiet);
    ExpandOptions o = layout(ExMode::Branch);
    o.levelCopy = true;
    // Two expansions of the same list must give the same totals, so nothing carries over from one
    // expansion to the next.
    auto first = expand(list, o).grid.sumFSize();
    auto second = expand(list, o).grid.sumFSize();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], 6); // 1023 bytes count as 0 KiB; the folder counts nothing

    // Without levelCopy no totals are kept.
    o.levelCopy = false;
    EXPECT_TRUE(expand(list, o).grid.sumFSize().empty());
}

TEST(Expand, ClearingKeepsTheSizeAndDroppingForgetsTheList) {
    Archive a;
    ExpandOptions o;
    o.hyperlinks = true;
    o.levelCopy = true;
    auto g = expand(a.list, o).grid;
    std::size_t rows = g.rowCount(), cols = g.columnCount();
    // clearCells empties the text but keeps the rows, the columns and the links.
    g.clearCells();
    EXPECT_EQ(g.rowCount(), rows);
    EXPECT_EQ(g.columnCount(), cols);
    EXPECT_EQ(g.cell(1, 0).str(), "");
    EXPECT_EQ(g.links().size(), 3u);
    // dropSearchList also forgets the links, the totals and each row's entry path, still without
    // resizing.
    g.dropSearchList();
    EXPECT_EQ(g.rowCount(), rows);
    EXPECT_TRUE(g.links().empty());
    EXPECT_TRUE(g.sumFSize().empty());
    EXPECT_EQ(g.entryPath(1), "");
}

// initialSplitPositionItems holds ordinals with a trailing space. splitPositionItems(n) gives n -
// 3 ordinals, so none for three columns and 21 for 24.
TEST(Expand, SplitPositionItems) {
    EXPECT_EQ(initialSplitPositionItems().at(4), "5th ");
    EXPECT_EQ(splitPositionItems(3), std::vector<std::string>{});
    auto items = splitPositionItems(2 + 22);
    ASSERT_EQ(items.size(), 21u);
    EXPECT_EQ(items[0], "1st");
    EXPECT_EQ(items[2], "3rd");
    EXPECT_EQ(items[10], "11th");
    EXPECT_EQ(items[20], "21th");
    // In these cases the button shows only when the second argument minus 3 exceeds the first: 10
    // - 3 = 7 does not exceed 7, but 11 - 3 = 8 does.
    EXPECT_FALSE(splitButtonShown(7, 10));
    EXPECT_TRUE(splitButtonShown(7, 11));
    EXPECT_FALSE(splitButtonShown(0, 3));
}

TEST(Expand, MarkerTestsTheDiskAlsoForPathsLongerThanTheSystemTakes) {
    TempTree t;
    std::string path = t.path();
    // Twenty-five nested folders with 200-character names make a path of more than 4096 bytes.
    std::string name(200, 'd');
    // Each level is made and opened relative to the previous folder's descriptor, so no call ever
    // gets the whole long path.
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    int file = ::openat(fd, "f.txt", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
    ASSERT_GT(path.size(), 4096u);
    // The marker must still read the disk: the folder gives "D", while the file and the missing
    // entry give "F".
    auto list = listOf({path, path + "/f.txt", path + "/missing"});
    auto g = expand(list).grid;
    EXPECT_EQ(g.cell(1, 1).str(), "D");
    EXPECT_EQ(g.cell(2, 1).str(), "F");
    EXPECT_EQ(g.cell(3, 1).str(), "F");
}

TEST(Expand, MarkersOfALargeListMatchTheDisk) {
    // Enough rows for the folder tests to be shared out in blocks.
    TempTree t;
    // 300 folders of 12 files each give 300 × 13 = 3900 lines.
    for (int d = 0; d < 300; ++d)
        for (int f = 0; f < 12; ++f)
            t.file("d" + std::to_string(d) + "/f" + std::to_string(f));
    SearchConditions c;
    c.root = t.path();
    c.condition = SearchCondition::Both;
    WalkObserver quiet;
    SearchResult list = walkTree(c, quiet);
    ASSERT_EQ(list.paths.size(), 300u * 13u);
    auto g = expand(list).grid;
    std::size_t folders = 0;
    for (std::size_t r = 1; r < g.rowCount(); ++r) {
        // Each row's marker is checked against the disk at that row's list line.
        bool folder = std::filesystem::is_directory(std::string(list.paths[r - 1]));
        ASSERT_EQ(g.isFolderRow(r), folder) << r;
        folders += folder;
    }
    EXPECT_EQ(folders, 300u);
}

TEST(Expand, MarkerIsTestedWhenTheRowIsBuilt) {
    TempTree t;
    t.file("r/was-file");
    t.folder("r/was-folder");
    t.folder("r/target");
    // A symbolic link to a folder counts as a folder.
    std::filesystem::create_directory_symlink(t.path("r/target"), t.path("r/link"));
    SearchConditions c;
    c.root = t.path("r");
    c.condition = SearchCondition::Both;
    WalkObserver quiet;
    SearchResult list = walkTree(c, quiet);
    // The disk changes between the walk and the expansion.
    std::filesystem::remove(t.path("r/was-file"));
    t.folder("r/was-file");
    std::filesystem::remove(t.path("r/was-folder"));
    t.file("r/was-folder");
    // Markers follow the disk at expansion time, not at walk time, so the two swapped entries read
    // the other way round.
    auto g = expand(list).grid;
    std::map<std::string, std::string> marker;
    // Keyed by the last path component, so the test does not depend on the walk's order.
    for (std::size_t r = 1; r < g.rowCount(); ++r)
        marker[std::string(paths::lastComponent(g.entryPath(r)))] = g.cell(r, 1).str();
    EXPECT_EQ(marker["was-file"], "D");
    EXPECT_EQ(marker["was-folder"], "F");
    EXPECT_EQ(marker["link"], "D");
    EXPECT_EQ(marker["target"], "D");
}
