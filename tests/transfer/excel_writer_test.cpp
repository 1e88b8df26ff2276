// Whole transfers into .xlsx files, read back by openpyxl (an independent reader).

#include "platform/date_time.h"
#include "platform/path_rules.h"
#include "support/temp_tree.h"
#include "support/xlsx_dump.h"
#include "support/xlsx_oracle.h"
#include "transfer/driver.h"
#include "transfer/excel/excel_backend.h"
#include "transfer/sheet_layout.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace darvick::transfer;
using darvick::test::TempTree;

namespace {

struct RecordingObserver : TransferObserver {
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::size_t points = 0;
    std::size_t stopAtPoint = 0; // 0: never
    std::size_t lastDone = 0, lastTotal = 0;
    bool progressPoint(std::size_t done, std::size_t total) override {
        lastDone = done;
        lastTotal = total;
        return ++points == stopAtPoint;
    }
    void status(std::string_view text) override { statuses.emplace_back(text); }
    void message(std::string_view text) override { messages.emplace_back(text); }
};

struct Outcome {
    TransferOutcome outcome;
    std::string file;
    bool asked = false; // the save dialog was shown
    RecordingObserver observer;
    std::string dump;
};

// Today's date line is masked so that expected dumps stay fixed.
std::string maskDate(std::string s) {
    std::string today = darvick::formatDate(darvick::currentTime());
    for (std::size_t p; (p = s.find(today)) != std::string::npos;)
        s.replace(p, today.size(), "DATE");
    return s;
}

std::string dumpXlsx(const std::string& file, bool widths = false, const char* mode = "") {
    std::string out = darvick::test::xlsxDump(file, mode);
    if (widths || *mode)
        return out;
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("width ", 0) != 0)
            kept += line + "\n";
    return maskDate(kept);
}

Outcome transfer(const TempTree& dir, const TransferTable& table, const TransferOptions& o,
                 const std::string& root = "/data/Archive", std::size_t stopAt = 0, bool cancel = false,
                 bool dump = true) {
    Outcome run;
    run.file = dir.path("book.xlsx");
    run.observer.stopAtPoint = stopAt;
    TransferContext ctx;
    ctx.table = &table;
    ctx.options = o;
    ctx.searchRoot = root;
    ctx.pathField = root;
    ctx.parentField = darvick::paths::parentField(root);
    ctx.rowCountField = table.rowCount() - 1;
    ctx.dateLine = dateLineText();
    ctx.observer = &run.observer;
    // As an expansion with relative links leaves it: the folder the links start from.
    if (o.relativeLinks)
        ctx.linkBase = darvick::paths::linkBase(1, ctx.parentField);
    // The book as the library writes the same cells, made while the workbook is still there.
    darvick::test::LibraryBook library;
    excel::ExcelBackend* self = nullptr;
    FileHooks hooks;
    hooks.chooseFile = [&](const std::string& name, const std::string& folder) -> std::optional<std::string> {
        run.asked = true;
        if (self && self->workbook() && !cancel)
            library.write(*self->workbook());
        EXPECT_EQ(name, excel::suggestedWorkbookName(root));
        EXPECT_EQ(folder,
                  o.hyperlinks && o.relativeLinks ? darvick::paths::parentField(root) : "/data-folder");
        if (cancel)
            return std::nullopt;
        return run.file;
    };
    hooks.dataFolder = "/data-folder";
    excel::SaveOptions save;
    save.keepWrittenRows = true; // the library replays every row
    excel::ExcelBackend backend(std::move(hooks), save);
    self = &backend;
    run.outcome = runTransfer(backend, ctx);
    if (dump && std::filesystem::exists(run.file))
        run.dump = dumpXlsx(run.file);
    // (A table that is not dumped hands out texts that do not outlive the transfer; only the book
    // streamed as it came holds them.)
    if (dump && library.written() && run.outcome == TransferOutcome::Completed)
        library.expectSameParts(run.file, "the transferred book");
    return run;
}

VectorTable branchExample() {
    return VectorTable({{"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
                        {"1", "D", "/", "Archive", "Invoices", ""},
                        {"2", "F", "", "", "└──", "2023.csv"},
                        {"3", "F", "", "└─", "readme.txt", ""}},
                       {"./Archive/Invoices", "./Archive/Invoices/2023.csv", "./Archive/readme.txt"});
}

TransferOptions plain() {
    TransferOptions o;
    o.columnPos = 0;
    o.rowPos = 0;
    o.titleOn = false;
    o.titleRow = -1;
    return o;
}

// The dump of a small reference workbook, kept in golden/<name>.txt (rewritten when
// DARVICK_UPDATE_GOLDEN is set, for a reviewed change of the output).
void expectGolden(const std::string& name, const std::string& dump) {
    std::string path = std::string(GOLDEN_DIR) + "/" + name + ".txt";
    if (std::getenv("DARVICK_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << dump;
        return;
    }
    EXPECT_EQ(dump, darvick::test::readFile(path)) << name;
}

bool noFilesBut(const TempTree& dir, std::size_t expected) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.root()))
        ++n;
    return n == expected;
}

} // namespace

TEST(ExcelTransfer, SmallTableWithoutOptions) {
    TempTree dir;
    VectorTable t({{"s/n", "D/F", "1st"}, {"1", "D", "x"}, {"2", "F", "'y.txt"}});
    Outcome r = transfer(dir, t, plain(), "/data/Archive");
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_TRUE(r.asked);
    EXPECT_EQ(r.dump, "sheets |data|Archive\n"
                      "sheet |data|Archive\n"
                      "number-as-text ignored A1:C3\n"
                      "A1 s 's/n' fmt=@ border=MtMt font=9 align=left\n"
                      "B1 s 'D/F' fmt=@ border=ttMt font=9 align=left\n"
                      "C1 s '1st' fmt=@ border=tMMt font=9 align=left\n"
                      "A2 n '1' fmt=# border=Mttt font=9 align=left\n"
                      "B2 s 'D' fmt=@ border=tttt font=9 align=left\n"
                      "C2 s 'x' fmt=@ border=tMtt font=9 align=left\n"
                      "A3 n '2' fmt=# border=MttM font=9 align=left\n"
                      "B3 s 'F' fmt=@ border=tttM font=9 align=left\n"
                      "C3 s \"'y.txt\" fmt=@ border=tMtM font=9 align=left\n"
                      "A4 s '作成日：DATE' fmt=@ border=---- font=11\n");
    EXPECT_TRUE(r.observer.messages.empty());
    EXPECT_TRUE(noFilesBut(dir, 1)); // no temporary file left beside it
}

TEST(ExcelTransfer, SplitSheetTitleDateAndRelativeLinks) {
    TempTree dir;
    VectorTable t = branchExample();
    TransferOptions o; // table at B2
    o.titleOn = true;
    o.titleRow = 0;
    o.splitSheets = true;
    o.splitPos = 1; // "2nd"
    o.hyperlinks = true;
    o.linkScope = LinkScope::All;
    o.relativeLinks = true;
    o.rootLink = true;
    Outcome r = transfer(dir, t, o, "/Archive");
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    // Expanded sheet "|Archive" with the title in B1, the table B2:G5 and the date line in B6; the
    // split sheet "Archive" holds the three rows from the split level on, its row numbers restarting,
    // and links on the entry cells plus the root link on the cell left of the first entry.
    expectGolden("split_title_relative_links", r.dump);
    EXPECT_TRUE(r.observer.messages.empty());
}

TEST(ExcelTransfer, SpareRightColumnsOfASplitSheet) {
    TempTree dir;
    VectorTable t({{"s/n", "D/F", "1st", "2nd", "3rd", "4th", "5th"},
                   {"1", "F", "/", "a", "x.txt", "", ""},
                   {"2", "F", "/", "a", "y.txt", "", ""},
                   {"3", "F", "/", "b", "c", "d", "z.txt"}});
    TransferOptions o = plain();
    o.splitSheets = true;
    o.splitPos = 1;
    o.dateLine = false;
    Outcome r = transfer(dir, t, o, "/");
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    // Sheet "a" reaches only the 3rd level: columns D:E are cleared, header included, and keep only
    // the medium line down their left edge; sheet "b" fills the table and has no such block.
    expectGolden("spare_right_columns", r.dump);
}

namespace {

// A table as large as asked without holding it: every cell is computed.
class GeneratedTable final : public TransferTable {
public:
    GeneratedTable(std::size_t rows, std::size_t columns, bool links)
        : rows_(rows), columns_(columns), links_(links) {}
    std::size_t rowCount() const override { return rows_; }
    std::size_t columnCount() const override { return columns_; }
    std::string_view cell(std::size_t column, std::size_t row) const override {
        if (row >= rows_ || column >= columns_)
            return {};
        text_ = row == 0      ? (column == 0   ? "s/n"
                                 : column == 1 ? "D/F"
                                               : "L" + std::to_string(column))
                : column == 0 ? std::to_string(row)
                : column == 1 ? "F"
                : column == 2 ? "/"
                              : "n" + std::to_string(row);
        return text_;
    }
    std::size_t linkCount() const override { return links_ ? rows_ - 1 : 0; }
    std::string_view link(std::size_t row) const override {
        link_ = row == 7 ? "/" + std::string(3000, 'x') : "/n" + std::to_string(row);
        return link_;
    }

private:
    std::size_t rows_, columns_;
    bool links_;
    mutable std::string text_, link_;
};

} // namespace

TEST(ExcelTransfer, RefusalsStopAndCancelLeaveNoFile) {
    {
        // One column more than a sheet holds: refused before anything is asked. (A table too long goes
        // on over further sheets instead.)
        TempTree dir;
        GeneratedTable wide(3, 16385, false);
        Outcome r = transfer(dir, wide, plain());
        EXPECT_EQ(r.outcome, TransferOutcome::Refused);
        EXPECT_FALSE(r.asked);
        ASSERT_EQ(r.observer.messages.size(), 1u);
        EXPECT_NE(r.observer.messages[0].find("16385 列"), std::string::npos) << r.observer.messages[0];
        EXPECT_TRUE(noFilesBut(dir, 0));
    }
    {
        // Split at the last level: the message, then the whole workbook is dropped.
        TempTree dir;
        VectorTable t = branchExample();
        TransferOptions o = plain();
        o.splitSheets = true;
        o.splitPos = 3;
        Outcome r = transfer(dir, t, o);
        EXPECT_EQ(r.outcome, TransferOutcome::SplitTooLarge);
        EXPECT_FALSE(r.asked);
        EXPECT_EQ(r.observer.messages, std::vector<std::string>{std::string(kSplitTooLargeMessage)});
        EXPECT_TRUE(noFilesBut(dir, 0));
    }
    {
        // A stop request seen at the second progress point of a split sheet.
        TempTree dir;
        VectorTable t = branchExample();
        TransferOptions o = plain();
        o.splitSheets = true;
        o.splitPos = 1;
        Outcome r = transfer(dir, t, o, "/Archive", 4);
        EXPECT_EQ(r.outcome, TransferOutcome::WriterFailed);
        EXPECT_FALSE(r.asked);
        EXPECT_EQ(r.observer.statuses.back(), "");
        EXPECT_TRUE(noFilesBut(dir, 0));
    }
    {
        // The save dialog cancelled: nothing written, and the status says the workbook was dropped.
        TempTree dir;
        VectorTable t = branchExample();
        Outcome r = transfer(dir, t, plain(), "/Archive", 0, true);
        EXPECT_EQ(r.outcome, TransferOutcome::FinishFailed);
        EXPECT_TRUE(r.asked);
        ASSERT_FALSE(r.observer.statuses.empty());
        EXPECT_NE(r.observer.statuses.back().find("取り消し"), std::string::npos);
        EXPECT_TRUE(noFilesBut(dir, 0));
    }
    {
        // A folder that does not exist: the failure is reported, nothing claimed.
        TempTree dir;
        VectorTable t = branchExample();
        FileHooks hooks;
        hooks.chooseFile = [&](const std::string&, const std::string&) {
            return std::optional<std::string>(dir.path("missing/book.xlsx"));
        };
        excel::ExcelBackend backend(std::move(hooks));
        RecordingObserver obs;
        TransferContext ctx;
        ctx.table = &t;
        ctx.options = plain();
        ctx.searchRoot = "/Archive";
        ctx.observer = &obs;
        EXPECT_EQ(runTransfer(backend, ctx), TransferOutcome::FinishFailed);
        ASSERT_EQ(obs.messages.size(), 1u);
        EXPECT_NE(obs.messages[0].find("保存できませんでした"), std::string::npos);
        EXPECT_TRUE(noFilesBut(dir, 0));
    }
}

TEST(ExcelTransfer, ReplacesAnExistingFileWhole) {
    TempTree dir;
    dir.file("book.xlsx", "an older file");
    VectorTable t = branchExample();
    Outcome r = transfer(dir, t, plain(), "/Archive");
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_NE(r.dump.find("sheets |Archive"), std::string::npos);
    EXPECT_TRUE(noFilesBut(dir, 1));
}

TEST(ExcelTransfer, SheetNamesRefusedFallBack) {
    TempTree dir;
    // Groups: "Sheet3" (a name the application would hand out next), "x", "History", "x_4", and "x"
    // again at row 4, whose own name and fallback are both taken.
    VectorTable t({{"s/n", "D/F", "1st", "2nd", "3rd"},
                   {"1", "F", "/", "Sheet3", "f1"},
                   {"2", "F", "/", "x", "f2"},
                   {"3", "F", "/", "History", "f3"},
                   {"4", "F", "/", "x_5", "f4"},
                   {"5", "F", "/", "x", "f5"}});
    TransferOptions o = plain();
    o.splitSheets = true;
    o.splitPos = 1;
    o.dateLine = false;
    Outcome r = transfer(dir, t, o, "/");
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_NE(r.dump.find("sheets | | Sheet3 | x | History_3 | x_5 | Sheet7\n"), std::string::npos) << r.dump;
    EXPECT_EQ(r.observer.messages, std::vector<std::string>{"Sheet名が変更できませんでした"});
    // The group named like a free sheet kept its own sheet: the next group did not write over it.
    EXPECT_NE(r.dump.find("sheet Sheet3\nnumber-as-text ignored B1:C2\nA1 s 's/n'"), std::string::npos)
        << r.dump;
    EXPECT_NE(r.dump.find("B2 s 'Sheet3'"), std::string::npos);
}

TEST(ExcelTransfer, RootLinkApostrophesAndStartColumn) {
    TempTree dir;
    VectorTable t({{"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
                   {"1", "D", "/", "data", "Archive", "'x.txt"},
                   {"2", "F", "/", "data", "Archive", "''y.txt"}},
                  {"/data/Archive/'x.txt", "/data/Archive/''y.txt"});
    TransferOptions o = plain();
    o.columnPos = 2; // the table starts in column C
    o.hyperlinks = true;
    o.rootLink = true;
    Outcome r = transfer(dir, t, o, "/data/Archive");
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    // Names keep their apostrophes; the cells naming the search root and its parent link to those
    // folders; the root level and the columns before the table never get one.
    EXPECT_NE(
        r.dump.find("H2 s \"'x.txt\" fmt=@ border=tMtt font=9 align=left link=file:///data/Archive/'x.txt\n"),
        std::string::npos)
        << r.dump;
    EXPECT_NE(r.dump.find("H3 s \"''y.txt\""), std::string::npos);
    EXPECT_NE(r.dump.find("G2 s 'Archive' fmt=@ border=tttt font=9 align=left link=file:///data/Archive\n"),
              std::string::npos);
    EXPECT_NE(r.dump.find("F2 s 'data' fmt=@ border=tttt font=9 align=left link=file:///data\n"),
              std::string::npos);
    EXPECT_EQ(r.dump.find("E2 s '/' fmt=@ border=tttt font=9 align=left link"), std::string::npos);
    EXPECT_NE(r.dump.find("G3 s 'Archive' fmt=@ border=tttM font=9 align=left\n"), std::string::npos);

    // Columns A and B as wide as C, the table's first column.
    std::string widths = dumpXlsx(r.file, true);
    auto width = [&](char col) {
        auto p = widths.find(std::string("width ") + col + " ");
        return p == std::string::npos ? std::string("none")
                                      : widths.substr(p + 8, widths.find('\n', p) - p - 8);
    };
    EXPECT_EQ(width('A'), width('C'));
    EXPECT_EQ(width('B'), width('C'));
    EXPECT_NE(width('C'), "none");
}

// A root directly under "/": "/" is its own folder, so only the level columns may stop the walk. The Calc
// writer's test of the same name links the same cells.
TEST(ExcelTransfer, RootLinkUnderTheFileSystemRootStaysInsideTheTable) {
    TempTree dir;
    VectorTable t({{"s/n", "D/F", "1st", "2nd", "3rd"}, {"1", "F", "/", "Archive", "x.txt"}},
                  {"/Archive/x.txt"});
    TransferOptions o = plain();
    o.columnPos = 4; // the table starts in column E
    o.hyperlinks = true;
    o.rootLink = true;
    Outcome r = transfer(dir, t, o, "/Archive");
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    std::vector<std::string> linked;
    std::istringstream lines(r.dump);
    for (std::string line; std::getline(lines, line);)
        if (auto p = line.find(" link="); p != std::string::npos)
            linked.push_back(line.substr(0, line.find(' ')) + line.substr(p));
    EXPECT_EQ(linked, (std::vector<std::string>{"G2 link=file:///", "H2 link=file:///Archive",
                                                "I2 link=file:///Archive/x.txt"}))
        << r.dump;
}

TEST(ExcelTransfer, ReplacedWorkbookKeepsItsModeAndSecondName) {
    TempTree dir;
    std::string book = dir.file("book.xlsx", "old");
    chmod(book.c_str(), 0640);
    ASSERT_EQ(link(book.c_str(), dir.path("same book.xlsx").c_str()), 0);
    Outcome r = transfer(dir, branchExample(), plain());
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    EXPECT_NE(r.dump.find("'readme.txt'"), std::string::npos) << r.dump;
    struct stat st {};
    ASSERT_EQ(stat(book.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(darvick::test::readFile(dir.path("same book.xlsx")), darvick::test::readFile(book));
}

TEST(ExcelTransfer, LinksBeyondTheLimitsAreCountedOnce) {
    TempTree dir;
    // 65,535 data rows with links: 65,530 fit; row 7's target is too long; four more are over the limit.
    GeneratedTable t(65536, 4, true);
    TransferOptions o = plain();
    o.hyperlinks = true;
    Outcome r = transfer(dir, t, o, "/n", 0, false, false);
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    ASSERT_EQ(r.observer.messages.size(), 1u);
    EXPECT_EQ(r.observer.messages[0].rfind("ハイパーリンク 5 件は設定できませんでした", 0), 0u)
        << r.observer.messages[0];
    std::string links = dumpXlsx(r.file, false, "--links");
    EXPECT_NE(links.find("xl/worksheets/sheet1.xml hyperlinks 65530\n"), std::string::npos)
        << links.substr(0, 200);
    EXPECT_NE(links.find("link D2 file:///n1\n"), std::string::npos);
    EXPECT_EQ(links.find("link D8 "), std::string::npos);
    EXPECT_NE(links.find("link D65532 file:///n65531\n"), std::string::npos);
    EXPECT_EQ(links.find("link D65533 "), std::string::npos);
    // Progress ran through both passes up to the total.
    EXPECT_EQ(r.observer.lastDone, 65535u);
    EXPECT_EQ(r.observer.lastTotal, 65535u);
}

TEST(ExcelTransfer, SuggestedNameIsTheRootsOwnName) {
    struct Case {
        const char* root;
        std::string name;
    } cases[] = {
        {"/usr/share/doc", "doc.xlsx"},
        {"/usr/share/doc/", "doc.xlsx"},
        {"/", std::string(excel::kRootWorkbookName) + ".xlsx"},
        {"/data/a|b", "a_b.xlsx"},
        {"/data/2023*", "2023_.xlsx"},
        {"/data/x.tar.gz", "x.tar.gz.xlsx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(excel::suggestedWorkbookName(c.root), c.name) << c.root;
}

namespace {

// A sheet filled the way the writer fills one: formatting first, then rows with numbers, texts, links
// and outline levels, handed over in stretches when the book streams; then a change chosen by late.
enum class Late { None, CommittedCell, Rename, UnorderedLink };

std::string bookWithOneLongSheet(const TempTree& dir, const std::string& file, bool stream, Late late) {
    excel::Workbook wb;
    excel::Worksheet& ws = wb.sheet(0);
    constexpr std::uint32_t kRows = 1100; // rows handed over in two stretches
    if (stream)
        wb.stream(kRows * 3);
    ws.setName("Streamed");
    const excel::Range table{2, 2, kRows + 1, 4};
    ws.setBorder(table, excel::EdgeLeft, excel::kLineContinuous, excel::kWeightMedium);
    ws.setBorder(table, excel::InsideHorizontal, excel::kLineContinuous, excel::kWeightThin);
    ws.setFontSize(table, 9);
    ws.setAutoFilter(table);
    ws.putValue2(1, 2, "title", excel::NumberFormat::Text);
    for (std::uint32_t r = 2; r <= kRows + 1; ++r) {
        ws.putNumber(r, 2, r - 1, excel::NumberFormat::Number);
        std::string_view name = wb.ownText("名前 " + std::to_string(r) + (r % 5 == 0 ? "\xff" : ""));
        ws.putValue2IgnoringNumberAsText(r, 3, name, excel::NumberFormat::Text);
        if (r % 3 == 0)
            ws.putValue2(r, 4, wb.ownText(std::to_string(r * 7)), excel::NumberFormat::General);
        if (r % 7 == 0)
            ws.addHyperlink(r, 3, "/data/" + std::to_string(r), name);
        ws.setOutlineLevel(r, static_cast<int>(r % 3));
        if (r % 600 == 0)
            ws.commitRows(r);
    }
    ws.putValue2(kRows + 2, 2, "作成日：2026/01/01", excel::NumberFormat::Text);
    switch (late) {
    case Late::None:
        break;
    case Late::CommittedCell:
        ws.putValue2(5, 3, "changed", excel::NumberFormat::Text);
        break;
    case Late::Rename:
        ws.setName("Renamed");
        break;
    case Late::UnorderedLink:
        ws.addHyperlink(kRows, 3, "/late", "late");
        ws.addHyperlink(12, 3, "/early", "early");
        break;
    }
    ws.autoFit(table);
    ws.freezePanes(3, 3);
    wb.addAfter(ws).putValue2(1, 1, "second", excel::NumberFormat::Text);
    EXPECT_EQ(wb.save(dir.path(file)), "");
    return darvick::test::xlsxDump(dir.path(file));
}

} // namespace

TEST(ExcelTransfer, StreamedSheetGivesTheBookWrittenAtOnce) {
    TempTree dir;
    for (Late late : {Late::None, Late::CommittedCell, Late::Rename, Late::UnorderedLink}) {
        std::string atOnce = bookWithOneLongSheet(dir, "once.xlsx", false, late);
        std::string streamed = bookWithOneLongSheet(dir, "streamed.xlsx", true, late);
        EXPECT_EQ(streamed, atOnce) << static_cast<int>(late);
        EXPECT_NE(atOnce.find(late == Late::Rename ? "sheet Renamed" : "sheet Streamed"), std::string::npos);
        EXPECT_NE(atOnce.find("link=file:///data/14"), std::string::npos);
    }
}

namespace {

// A sheet wide and long enough that whole blocks of its cells are dropped once written; texts of
// every width (wide characters count double) so that the column widths show what was measured.
std::string bookDroppingWrittenRows(const TempTree& dir, const std::string& file, bool drop, bool lateChange,
                                    std::string* error = nullptr) {
    excel::Workbook wb;
    excel::Worksheet& ws = wb.sheet(0);
    constexpr std::uint32_t kRows = 4500, kCols = 12; // more than two blocks of cells
    const excel::Range table{2, 2, kRows + 1, kCols + 1};
    if (drop)
        wb.stream(kRows * kCols);
    ws.setFontSize(table, 9);
    ws.putValue2(1, 2, "title", excel::NumberFormat::Text);
    if (drop)
        ws.dropWrittenRows(table.row1);
    for (std::uint32_t r = 2; r <= kRows + 1; ++r) {
        ws.putNumber(r, 2, r - 1, excel::NumberFormat::Number);
        for (std::uint32_t c = 3; c <= kCols + 1; ++c) {
            if ((r + c) % 4 == 0)
                continue;
            const std::size_t width = (r * 31 + c * 7) % (r == 2500 ? 90 : 20);
            std::string text = c % 3 == 0 ? std::string(width / 2, 'w') + "幅" : std::string(width + 1, 'n');
            ws.putValue2(r, c, wb.ownText(std::move(text)), excel::NumberFormat::Text);
        }
        // Long targets, so that the written ones free several blocks of them.
        if ((r + 3) % 4 != 0)
            ws.addHyperlink(r, 3, "/data/" + std::string(r % 150, 'd') + "/" + std::to_string(r), "");
        if (r % 500 == 0)
            ws.commitRows(r);
    }
    if (drop) {
        EXPECT_THROW(ws.autoFit({600, 2, kRows + 1, kCols + 1}), excel::ExcelError);
    }
    // A dropped row reads as empty, its link included.
    EXPECT_EQ(ws.hyperlinkAddress(6, 3),
              drop ? std::nullopt : std::optional<std::string>("file:///data/" + std::string(6, 'd') + "/6"));
    if (lateChange)
        ws.putValue2(700, 5, "changed", excel::NumberFormat::Text);
    ws.autoFit(table);
    ws.putValue2(kRows + 2, 2, "作成日：2026/01/01", excel::NumberFormat::Text);
    const std::string err = wb.save(dir.path(file));
    if (error)
        *error = err;
    return err.empty() ? darvick::test::xlsxDump(dir.path(file)) : std::string();
}

} // namespace

// Dropping the written rows changes nothing in the book, widths and links included; a change to a dropped row
// fails the save, which leaves no book, rather than write one without it.
TEST(ExcelTransfer, DroppedRowsGiveTheSameBookAndRefuseLateChanges) {
    TempTree dir;
    auto widths = [](const std::string& dump) {
        std::istringstream in(dump);
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind("width ", 0) == 0)
                out += line + "\n";
        return out;
    };
    const std::string kept = bookDroppingWrittenRows(dir, "kept.xlsx", false, false);
    const std::string dropped = bookDroppingWrittenRows(dir, "dropped.xlsx", true, false);
    ASSERT_NE(widths(kept), "");
    EXPECT_EQ(widths(dropped), widths(kept));
    // (Whole dumps this long are compared without a printed difference, which takes minutes.)
    EXPECT_TRUE(dropped == kept);

    std::string error;
    bookDroppingWrittenRows(dir, "late.xlsx", true, true, &error);
    EXPECT_NE(error.find(dir.path("late.xlsx")), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path("late.xlsx")));
    EXPECT_TRUE(noFilesBut(dir, 2));
}

TEST(ExcelTransfer, StreamedBookLeavesNoTemporaryFiles) {
    TempTree dir, tmp;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    for (bool save : {false, true}) {
        excel::Workbook wb;
        wb.stream(10);
        wb.sheet(0).putValue2(1, 1, "x", excel::NumberFormat::Text);
        wb.sheet(0).commitRows(1);
        if (save) {
            EXPECT_EQ(wb.save(dir.path("book.xlsx")), "");
        }
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.root()));
    EXPECT_TRUE(noFilesBut(dir, 1));
}

// libxlsxwriter reads "external:" or "internal:" anywhere in a target as its own prefix and cuts the
// target short; a file whose name holds one keeps its whole link.
TEST(ExcelTransfer, LinkToANameWithALinkPrefixInsideKeepsItsTarget) {
    TempTree dir;
    excel::Workbook wb;
    wb.sheet(0).putValue2(2, 2, "x", excel::NumberFormat::Text);
    wb.sheet(0).addHyperlink(2, 2, "/data/external:x/internal:y", "x");
    ASSERT_EQ(wb.save(dir.path("book.xlsx")), "");
    EXPECT_NE(dumpXlsx(dir.path("book.xlsx"), false, "--links")
                  .find("link B2 file:///data/external:x/internal:y\n"),
              std::string::npos);
}
