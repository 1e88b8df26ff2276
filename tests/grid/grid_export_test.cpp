/*
 * Checks the CSV output of a grid. appendCsvField quotes single fields. saveGridCsv writes a file
 * that starts with the UTF-8 byte order mark and ends its lines with CRLF, with an optional date
 * column and an error text on failure. writeGridCsv has a stream form with LF and no mark. Fixture
 * walks a small tree, with or without attributes, and expands it in the Tree layout, so the
 * expected lines can be built by hand.
 */
#include "grid/grid_export.h"

#include "explore/walk.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::TempTree;

TEST(GridCsv, QuotingRule) {
    struct Case {
        std::string cell, field;
    };
    // A field is quoted when it holds a space, comma, double quote, tab, line break or control
    // byte, and inner quotes are doubled. Other ASCII punctuation and non-ASCII text stay bare.
    const Case cases[] = {
        {"", ""},
        {"plain.txt", "plain.txt"},
        {"報告書", "報告書"},
        {"└──", "└──"},
        {"a b", "\"a b\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"\x01", "\"\x01\""},
        {"全角\u3000空白", "全角\u3000空白"}, // an ideographic space is not a blank of the rule
        {"~!", "~!"},
    };
    for (const auto& c : cases) {
        std::string out;
        appendCsvField(out, c.cell);
        EXPECT_EQ(out, c.field) << c.cell;
    }
}

namespace {
struct Fixture {
    TempTree t;
    SearchResult list;
    ExpandResult res;
    explicit Fixture(bool withAttributes) {
        t.file("Archive/Invoices/2023.csv", "x");
        t.file("Archive/read me.txt", "y");
        SearchConditions c;
        c.root = t.path("Archive");
        c.condition = SearchCondition::Both;
        c.withAttributes = withAttributes;
        WalkObserver quiet;
        list = walkTree(c, quiet);
        ExpandObserver none;
        ExpandOptions o;
        o.layout = ExMode::Tree;
        res = expandGrid(list, o, none);
    }
    // A data line of the tree layout: the tree root's own levels are blank.
    std::string line(std::vector<std::string> head, std::vector<std::string> tail) const {
        // columnCount - 5 blanks stand for the temporary root's levels; the five other columns are
        // s/n, D/F, Archive, Invoices and the file name.
        head.insert(head.end(), res.grid.columnCount() - 5, "");
        head.insert(head.end(), tail.begin(), tail.end());
        std::string out;
        for (const auto& cell : head)
            out += (out.empty() ? "" : ",") + cell;
        return out + "\r\n";
    }
};
} // namespace

TEST(GridCsv, SavedFileHasMarkCrLfAndTheDateColumn) {
    for (bool attrs : {true, false}) {
        SCOPED_TRACE(attrs);
        Fixture f(attrs);
        std::string target = f.t.path("out.csv");
        ASSERT_EQ(saveGridCsv(target, f.res.grid, f.list, false), "");
        std::string plain = readFile(target);
        ASSERT_EQ(plain.substr(0, 3), "\xEF\xBB\xBF");
        // The leading "\r\n" ends the line before; "read me.txt" is quoted because of its space.
        std::string expectedTail = "\r\n" + f.line({"2", "F"}, {"", "", "2023.csv"}) +
                                   f.line({"3", "F"}, {"", "\"read me.txt\"", ""});
        EXPECT_EQ(plain.substr(plain.size() - expectedTail.size()), expectedTail) << plain;

        ASSERT_EQ(saveGridCsv(target, f.res.grid, f.list, true), "");
        std::string dated = readFile(target);
        std::size_t eol = dated.find("\r\n");
        const std::string dateHeader = ",\"更新日時\"";
        // The header line ends with the quoted date heading.
        EXPECT_EQ(dated.substr(eol - dateHeader.size(), dateHeader.size()), dateHeader);
        // Every data line ends with the entry's modification time as the search list writes it.
        std::size_t line = 0, at = eol + 2;
        while (at < dated.size()) {
            std::size_t end = dated.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            std::string text;
            // appendModifiedText gives the text the saved column must end with, whether or not the
            // walk stored attributes.
            appendModifiedText(text, f.list, line);
            EXPECT_EQ(dated.substr(end - text.size() - 1, text.size() + 1), "," + text);
            at = end + 2;
            ++line;
        }
        EXPECT_EQ(line, 3u);
    }
}

TEST(GridCsv, RowsWhoseEntryVanishedGetNoDateAndAreCounted) {
    Fixture f(false);
    std::filesystem::remove(f.t.path("Archive/read me.txt"));
    std::string target = f.t.path("dated.csv");
    // Set to 99 first, so the check shows the count was written.
    std::size_t undated = 99;
    ASSERT_EQ(saveGridCsv(target, f.res.grid, f.list, true, &undated), "");
    EXPECT_EQ(undated, 1u);
    std::string dated = readFile(target);
    // The row of the vanished file ends with an empty date (its last level column is empty too).
    EXPECT_NE(dated.find(",\"read me.txt\",,\r\n"), std::string::npos) << dated;
}

TEST(GridCsv, StreamFormHasNoMarkAndLf) {
    Fixture f(false);
    TempTree io;
    OutputFile out;
    ASSERT_TRUE(out.open(io.path("s.csv")));
    ASSERT_TRUE(writeGridCsv(out, f.res.grid, f.list, false, LineFormat::Stream));
    std::string saved = io.path("f.csv");
    ASSERT_EQ(saveGridCsv(saved, f.res.grid, f.list, false), "");
    std::string file = readFile(saved), stream = readFile(io.path("s.csv"));
    // Skip the three mark bytes and drop a carriage return only where a line feed follows it.
    std::string lf;
    for (std::size_t i = 3; i < file.size(); ++i)
        if (!(file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n'))
            lf += file[i];
    EXPECT_EQ(stream, lf);
}

TEST(GridCsv, FailedSaveSaysWhy) {
    Fixture f(false);
    EXPECT_NE(saveGridCsv(f.t.path("no/such/folder/x.csv"), f.res.grid, f.list, false), "");
    // A folder at the target path also makes the save return an error text.
    f.t.folder("taken.csv");
    EXPECT_NE(saveGridCsv(f.t.path("taken.csv"), f.res.grid, f.list, false), "");
}
