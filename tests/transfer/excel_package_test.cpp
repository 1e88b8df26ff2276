// The .xlsx package itself: every part as libxlsxwriter writes the same cells (the reference), the
// container read back with its checksums, names and texts that XML cannot hold as they are, and saves
// that fail or are stopped part way.

#include "platform/path_rules.h"
#include "support/temp_tree.h"
#include "support/xlsx_dump.h"
#include "support/xlsx_oracle.h"
#include "transfer/excel/workbook.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace excel = darvick::transfer::excel;
using darvick::test::TempTree;

namespace {

// Three sheets, the middle one without links; link targets with characters that need escaping,
// relative ones, a filter and a numbers-as-text range.
void linkedBook(excel::Workbook& wb) {
    excel::Worksheet& first = wb.sheet(0);
    first.setName("一 & <x>");
    first.setAutoFilter(excel::Range{2, 2, 40, 3});
    for (std::uint32_t r = 2; r <= 40; ++r) {
        first.putValue2IgnoringNumberAsText(r, 2, wb.ownText("0" + std::to_string(r)),
                                            excel::NumberFormat::Text);
        const std::string name = "名 a#b%c&d<e>\"f\" [" + std::to_string(r) + "] ";
        first.putValue2(r, 3, wb.ownText(name), excel::NumberFormat::Text);
        first.addHyperlink(r, 3, "/データ/" + name, name);
        if (r % 4 == 0)
            first.addHyperlink(r, 2, std::string(darvick::paths::kRelativeLinkPrefix) + "上/" + name, "");
    }
    excel::Worksheet& second = wb.addAfter(first);
    second.putValue2(1, 1, "no links", excel::NumberFormat::Text);
    excel::Worksheet& third = wb.addAfter(second);
    third.putValue2(3, 5, "one", excel::NumberFormat::Text);
    third.addHyperlink(3, 5, "/one", "one");
    third.freezePanes(2, 1);
    third.setAutoFilter(excel::Range{3, 5, 3, 6});
}

// Every kind of cell and look: numbers of each format, reals, texts with white space at the ends,
// borders of both weights, fonts, alignment, widths narrow and wide, row levels on empty rows, panes
// frozen at a column only.
void looksBook(excel::Workbook& wb) {
    excel::Worksheet& ws = wb.sheet(0);
    ws.setName("a_b.c");
    ws.setBorder(excel::Range{3, 2, 6, 5}, excel::EdgeTop, excel::kLineContinuous, excel::kWeightMedium);
    ws.setBorder(excel::Range{3, 2, 6, 5}, excel::InsideVertical, excel::kLineContinuous);
    ws.setHorizontalAlignment(excel::Range{4, 2, 4, 3}, excel::kAlignLeft);
    ws.setFontSize(excel::Range{5, 2, 6, 5}, 9);
    ws.putNumber(3, 2, 1234567, excel::NumberFormat::Thousands);
    ws.putNumber(3, 3, -42, excel::NumberFormat::Number);
    ws.putReal(3, 4, 45000.5, excel::NumberFormat::DateTime);
    ws.putReal(3, 5, 1.0 / 3, excel::NumberFormat::General);
    ws.putValue2(4, 2, " lead", excel::NumberFormat::Text);
    ws.putValue2(4, 3, "trail\t", excel::NumberFormat::Text);
    ws.putValue2(4, 4, "\nline", excel::NumberFormat::Text);
    ws.putValue2(4, 5, "1234567890123456", excel::NumberFormat::General);
    ws.putValue2(5, 3, "x", excel::NumberFormat::Text);
    ws.addHyperlink(5, 3, "/x", "x");
    ws.setOutlineLevel(8, 2);
    ws.setOutlineLevel(10, 1);
    ws.setColumnWidth(1, 1, 0.75);
    ws.setColumnWidth(2, 2, 255);
    ws.setColumnWidth(3, 3, excel::kDefaultColumnWidth);
    ws.autoFit(excel::Range{3, 4, 6, 5});
    ws.freezePanes(1, 3);
    excel::Worksheet& rowsOnly = wb.addAfter(ws);
    rowsOnly.setOutlineLevel(4, 1);
    rowsOnly.setOutlineLevel(6, 1);
    rowsOnly.freezePanes(5, 1);
    excel::Worksheet& filterOnly = wb.addAfter(rowsOnly);
    filterOnly.setName("x-y");
    filterOnly.setAutoFilter(excel::Range{1, 1, 4, 2});
    wb.addAfter(filterOnly).freezePanes(2, 2);
}

// A sheet long enough for many pieces, filled the way the transfer fills one: formatting first, then
// rows handed over in stretches when the book streams.
void longBook(excel::Workbook& wb, bool stream) {
    excel::Worksheet& ws = wb.sheet(0);
    constexpr std::uint32_t kRows = 3000;
    if (stream)
        wb.stream(kRows * 3);
    const excel::Range table{2, 2, kRows + 1, 4};
    ws.setBorder(table, excel::EdgeLeft, excel::kLineContinuous, excel::kWeightMedium);
    ws.setBorder(table, excel::InsideHorizontal, excel::kLineContinuous, excel::kWeightThin);
    ws.setAutoFilter(table);
    for (std::uint32_t r = 2; r <= kRows + 1; ++r) {
        ws.putNumber(r, 2, r - 1, excel::NumberFormat::Number);
        std::string_view name = wb.ownText("名前 " + std::to_string(r) + (r % 5 == 0 ? "\xff" : ""));
        ws.putValue2IgnoringNumberAsText(r, 3, name, excel::NumberFormat::Text);
        if (r % 7 == 0)
            ws.addHyperlink(r, 3, "/data/" + std::to_string(r), name);
        ws.setOutlineLevel(r, static_cast<int>(r % 3));
        if (r % 700 == 0)
            ws.commitRows(r);
    }
    ws.autoFit(table);
    ws.freezePanes(3, 3);
    wb.addAfter(ws).putValue2(1, 1, "second", excel::NumberFormat::Text);
}

} // namespace

TEST(ExcelPackage, EveryPartIsTheLibrarysForTheSameCells) {
    TempTree dir;
    struct Case {
        const char* what;
        std::function<void(excel::Workbook&)> fill;
    };
    const std::vector<Case> books{
        {"linked", linkedBook},
        {"looks", looksBook},
        {"empty", [](excel::Workbook&) {}},
        {"long", [](excel::Workbook& wb) { longBook(wb, false); }},
        {"long streamed", [](excel::Workbook& wb) { longBook(wb, true); }},
    };
    // The pieces the text is compressed in, and the threads, never show in the parts.
    const std::vector<excel::SaveOptions> ways{{}, {64, 0}, {4096, 2}};
    for (const Case& c : books) {
        std::string theirs;
        for (const excel::SaveOptions& way : ways) {
            excel::Workbook wb(way);
            c.fill(wb);
            if (theirs.empty()) {
                darvick::test::LibraryBook library;
                library.write(wb);
                theirs = library.parts();
            }
            ASSERT_EQ(wb.save(dir.path("ours.xlsx")), "") << c.what;
            EXPECT_EQ(darvick::test::bookParts(dir.path("ours.xlsx")), theirs)
                << c.what << ", pieces of " << way.pieceBytes;
        }
    }
}

// zip64 records, wherever they may stand (every size and offset, or only those past the first parts),
// read back with their checksums, part for part as the plain book; a 4 GiB book is not needed to see it.
TEST(ExcelPackage, Zip64RecordsReadBack) {
    TempTree dir;
    std::string plainParts;
    for (std::uint64_t from : {std::uint64_t{0xFFFFFFFFu}, std::uint64_t{0}, std::uint64_t{2000}}) {
        excel::SaveOptions options;
        options.zip64From = from;
        excel::Workbook wb(options);
        linkedBook(wb);
        const std::string path = dir.path("book" + std::to_string(from) + ".xlsx");
        ASSERT_EQ(wb.save(path), "") << from;
        const std::string bytes = darvick::test::readFile(path);
        const bool hasZip64End = bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos;
        EXPECT_EQ(hasZip64End, from != 0xFFFFFFFFu) << from;
        const std::string parts = darvick::test::bookParts(path);
        EXPECT_EQ(parts.find("bad checksum"), std::string::npos) << from;
        if (plainParts.empty())
            plainParts = parts;
        else
            EXPECT_EQ(parts, plainParts) << from;
    }
}

// Where the library's book would be wrong, ours differs from it on purpose: a control character in a
// sheet name is refused (the transfer's names replace it), U+FFFE in a text is escaped, and a link to a
// name holding "external:" keeps its whole target. The books read back.
TEST(ExcelPackage, TextsXmlCannotHoldAreEscapedAndNamesRefused) {
    TempTree dir;
    excel::Workbook wb;
    EXPECT_THROW(wb.sheet(0).setName("a\x01z"), excel::ExcelError);
    EXPECT_THROW(wb.sheet(0).setName("a\xEF\xBF\xBEz"), excel::ExcelError);
    wb.sheet(0).putValue2(1, 1, "bell\x07 cr\r \xEF\xBF\xBF end", excel::NumberFormat::Text);
    wb.sheet(0).putValue2(2, 1, "x", excel::NumberFormat::Text);
    wb.sheet(0).addHyperlink(2, 1, "/data/external:x/internal:y", "x");
    ASSERT_EQ(wb.save(dir.path("book.xlsx")), "");
    const std::string dump = darvick::test::xlsxDump(dir.path("book.xlsx"));
    EXPECT_NE(dump.find("A1 s 'bell_x0007_ cr_x000D_ _xFFFF_ end'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("link=file:///data/external:x/internal:y"), std::string::npos) << dump;
}

// Nothing of a save is kept in TMPDIR, so a full or missing one does not stop it.
TEST(ExcelPackage, SaveNeedsNoTemporaryFolder) {
    TempTree dir;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", dir.path("missing").c_str(), 1);
    excel::Workbook wb;
    longBook(wb, true);
    const std::string result = wb.save(dir.path("book.xlsx"));
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(result, "");
    EXPECT_NE(darvick::test::xlsxDump(dir.path("book.xlsx")).find("sheet Sheet2"), std::string::npos);
}

// A save stopped by SIGTERM or SIGKILL at any point leaves the older book whole and nothing beside it.
TEST(ExcelPackage, StoppedSaveLeavesTheOlderBookAndNothingElse) {
    TempTree dir;
    const std::string target = dir.path("book.xlsx");
    {
        excel::Workbook wb;
        wb.sheet(0).putValue2(1, 1, "older", excel::NumberFormat::Text);
        ASSERT_EQ(wb.save(target), "");
    }
    const std::string older = darvick::test::bookParts(target);
    for (int signal : {SIGTERM, SIGKILL}) {
        for (int delayMs : {0, 5, 20, 60}) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                excel::Workbook wb;
                longBook(wb, false);
                for (;;)
                    if (!wb.save(target).empty())
                        _exit(1);
            }
            usleep(static_cast<useconds_t>(delayMs) * 1000);
            ::kill(child, signal);
            int status = 0;
            waitpid(child, &status, 0);
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(dir.root()))
                names.push_back(e.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"book.xlsx"})
                << signal << " after " << delayMs << " ms";
            // Either the older book or a complete new one: never a part of one.
            const std::string now = darvick::test::bookParts(target);
            EXPECT_TRUE(now == older || now.find("xl/worksheets/sheet2.xml") != std::string::npos) << now;
            excel::Workbook wb;
            wb.sheet(0).putValue2(1, 1, "older", excel::NumberFormat::Text);
            ASSERT_EQ(wb.save(target), "");
        }
    }
}
