// Row groups, frozen header, filter, extra columns and tables longer than a sheet: the plain
// computations, and whole .xlsx transfers read back by openpyxl.

#include "explore/list_export.h"
#include "platform/date_time.h"
#include "support/temp_tree.h"
#include "support/xlsx_dump.h"
#include "transfer/driver.h"
#include "transfer/excel/excel_backend.h"
#include "transfer/sheet_extras.h"
#include "transfer/sheet_layout.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace darvick::transfer;
using darvick::test::extrasDump;
using darvick::test::TempTree;

namespace {

// Hooks whose save dialog answers file.
FileHooks savingTo(const std::string& file) {
    // The dialog answers file whatever name is suggested. file is copied into the lambda so the
    // hooks keep it after the argument is gone.
    FileHooks hooks;
    hooks.chooseFile = [file](const std::string&, const std::string&) {
        return std::optional<std::string>(file);
    };
    return hooks;
}

// Only messages are kept, so a failed run's reasons can be printed in the assertion that checks
// its outcome.
struct QuietObserver : TransferObserver {
    std::vector<std::string> messages;
    void message(std::string_view text) override { messages.emplace_back(text); }
};

// The Excel back end with a smaller sheet: a table longer than that continues the same way it does
// past the real limit, without a million rows.
class ShortSheets final : public SpreadsheetBackend {
public:
    // Forwards every call to inner unchanged except limits. inner_ is a reference, so the wrapped
    // backend must outlive this wrapper.
    ShortSheets(SpreadsheetBackend& inner, std::size_t rows) : inner_(inner), rows_(rows) {}
    // rows_ rows a sheet, with the column limit left at 16384.
    SheetLimits limits() const override { return {rows_, 16384}; }
    bool open(const TransferContext& c) override { return inner_.open(c); }
    std::optional<std::string> writeExpandedSheet(const ExpandedSheetLayout& s) override {
        return inner_.writeExpandedSheet(s);
    }
    void nameExpandedSheet(const std::string& n) override { inner_.nameExpandedSheet(n); }
    bool nextSheet() override { return inner_.nextSheet(); }
    bool writeSplitSheet(const SplitSheetLayout& s) override { return inner_.writeSplitSheet(s); }
    SheetNaming nameSplitSheet(const std::string& n, const std::string& f) override {
        return inner_.nameSplitSheet(n, f);
    }
    bool finish() override { return inner_.finish(); }
    void abort() override { inner_.abort(); }
    void close() override { inner_.close(); }
    bool connected() const override { return inner_.connected(); }

private:
    SpreadsheetBackend& inner_;
    std::size_t rows_;
};

// Three parallel vectors: entry i is paths[i], attrs[i] and folder[i], the shape EntryFacts reads.
// Each add appends to all three so they stay the same length.
struct Tree {
    darvick::PathList paths;
    darvick::AttrRecords attrs;
    std::vector<bool> folder;
    // mtime is whole seconds with a zero fraction; size and mtime default to 0 for entries whose
    // values the test does not check.
    void add(std::string_view path, bool isFolder, std::uint64_t size = 0, std::int64_t mtime = 0) {
        paths.append(path);
        darvick::AttrRecord a;
        a.size = size;
        a.modified = {mtime, 0};
        attrs.push_back(a);
        folder.push_back(isFolder);
    }
};

} // namespace

// An empty list parses to no columns, not to a failure. A repeated name, a trailing comma, a wrong
// case or an unknown name each make the whole list fail.
TEST(SheetExtras, ColumnListsParseInTheGivenOrder) {
    struct Case {
        const char* text;
        std::optional<std::vector<ExtraColumn>> want;
    } cases[] = {
        {"", std::vector<ExtraColumn>{}},
        {"size", std::vector<ExtraColumn>{ExtraColumn::Size}},
        {"files,type,modified,size", std::vector<ExtraColumn>{ExtraColumn::Files, ExtraColumn::Type,
                                                              ExtraColumn::Modified, ExtraColumn::Size}},
        {"size,size", std::nullopt},
        {"size,", std::nullopt},
        {"Size", std::nullopt},
        {"size,colour", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseExtraColumns(c.text), c.want) << c.text;
        if (c.want) {
            // The printed list gives back the exact text, so the order of the columns survives a
            // save and a load.
            EXPECT_EQ(extraColumnList(*c.want), c.text);
        }
    }
}

TEST(SheetExtras, OutlineLevelsCountFromTheRootAndStopAtSeven) {
    // "/r" has two levels: its entries stand in grid column 4, the root's own in column 3.
    EXPECT_EQ(rootFolderColumn("/r", "/r/a"), 3u);
    // A trailing separator on the root does not change its column.
    EXPECT_EQ(rootFolderColumn("/r/", "/r/a"), 3u);
    EXPECT_EQ(rootFolderColumn("/r/*.txt", "/r/a.txt"), 3u); // a pattern counts from its folder
    EXPECT_EQ(rootFolderColumn("/r//s", "/r/s/a"), 4u);      // the walk reads doubled separators as one
    // The level is the column's distance past the one right of the root's column: (5, 3) gives 1
    // and (11, 3) gives 7. Any deeper column stays at 7, and a column at or left of that gives 0.
    EXPECT_EQ(outlineLevel(4, 3), 0);
    EXPECT_EQ(outlineLevel(5, 3), 1);
    EXPECT_EQ(outlineLevel(3, 3), 0);
    EXPECT_EQ(outlineLevel(11, 3), 7);
    EXPECT_EQ(outlineLevel(30, 3), 7);
}

TEST(SheetExtras, FoldersTotalTheListedFilesBelowThem) {
    Tree t;
    // Folder sizes are totals of listed files only: A's own 4096 is not counted.
    t.add("/r/A", true, 4096, 100);
    t.add("/r/A/B", true, 4096);
    t.add("/r/A/B/deep.csv", false, 5000);
    t.add("/r/A/x.tar.gz", false, 70);
    // An entry of /r/AB shares the prefix "/r/A" as text but must not be counted into A.
    t.add("/r/AB", true, 4096); // a sibling whose name starts like A: not inside A
    t.add("/r/AB/.hidden", false, 3);
    t.add("/r/noext", false, 9);
    EntryFacts f(t.paths, t.attrs, t.folder);
    // A totals deep.csv (5000) and x.tar.gz (70), 5070 bytes in 2 files. Index 1 (B) holds only
    // deep.csv, and index 4 (AB) only .hidden.
    EXPECT_EQ(f.bytes(0), 5070u);
    EXPECT_EQ(f.files(0), 2u);
    EXPECT_EQ(f.bytes(1), 5000u);
    EXPECT_EQ(f.files(1), 1u);
    EXPECT_EQ(f.bytes(4), 3u);
    EXPECT_EQ(f.files(4), 1u);
    EXPECT_EQ(f.bytes(6), 9u);
    // The type is the text after the last dot of the name: "x.tar.gz" gives "gz" and ".hidden"
    // gives "hidden". A name without a dot, or a folder, gives nothing.
    EXPECT_EQ(f.type(0), "");
    EXPECT_EQ(f.type(2), "csv");
    EXPECT_EQ(f.type(3), "gz");
    EXPECT_EQ(f.type(5), "hidden");
    EXPECT_EQ(f.type(6), "");
    EXPECT_EQ(extraCell(f, 3, ExtraColumn::Files).kind, ExtraCell::Empty); // files have no count
    EXPECT_EQ(extraCell(f, 0, ExtraColumn::Files).number, 2.0);

    // Each column is preceded by its comma: Size 5070, an empty Type for the folder, Files 2.
    std::string csv;
    for (auto c : {ExtraColumn::Size, ExtraColumn::Type, ExtraColumn::Files}) {
        csv += ',';
        appendExtraCsv(csv, f, 0, c);
    }
    EXPECT_EQ(csv, ",5070,,2");
}

// An entry the walk listed but could not read the attributes of (it vanished, or its folder can be read
// but not searched) shows no size and no date of its own: the stand-in values are never shown as its.
TEST(SheetExtras, UnreadEntriesShowNoSizeOrDate) {
    Tree t;
    t.add("/r/A", true, 4096, 100);
    t.add("/r/A/kept.txt", false, 70, 200);
    t.paths.append("/r/A/gone.txt");
    // The third entry gets the record used when attributes could not be read.
    t.attrs.push_back(darvick::fallbackAttrRecord());
    t.folder.push_back(false);
    EntryFacts f(t.paths, t.attrs, t.folder);
    EXPECT_EQ(extraCell(f, 2, ExtraColumn::Size).kind, ExtraCell::Empty);
    EXPECT_EQ(extraCell(f, 2, ExtraColumn::Modified).kind, ExtraCell::Empty);
    EXPECT_EQ(extraCell(f, 1, ExtraColumn::Modified).kind, ExtraCell::DateTime);
    // The unread file adds nothing to A's size (70, from kept.txt alone) but still counts among
    // its files (2).
    EXPECT_EQ(extraCell(f, 0, ExtraColumn::Size).number, 70.0);
    EXPECT_EQ(extraCell(f, 0, ExtraColumn::Files).number, 2.0);
    std::string csv;
    for (auto c : {ExtraColumn::Size, ExtraColumn::Modified, ExtraColumn::Type}) {
        csv += ',';
        appendExtraCsv(csv, f, 2, c);
    }
    // Size and date are empty, but the type still comes from the name.
    EXPECT_EQ(csv, ",,,txt");

    // The date list built from the same search result marks the read entry as dated and the unread
    // one as not.
    darvick::SearchResult r;
    r.paths = std::move(t.paths);
    r.attrs = std::move(t.attrs);
    std::string text;
    EXPECT_TRUE(darvick::appendModifiedText(text, r, 1));
    EXPECT_FALSE(darvick::appendModifiedText(text, r, 2)) << "the dated list leaves its date empty";
}

TEST(SheetExtras, DateTimesAreSpreadsheetSerialsInLocalTime) {
    darvick::LocalDateTime noon{2024, 3, 5, 12, 0, 0};
    // Noon is half a day, so the serial ends in .5.
    EXPECT_DOUBLE_EQ(spreadsheetDateTime({darvick::fromLocal(noon), 0}), 45356.5);
    darvick::LocalDateTime early{1900, 3, 1, 0, 0, 0};
    // 1 March 1900 is serial 61, not 60, because the spreadsheet's serial scale counts a 29
    // February 1900.
    EXPECT_DOUBLE_EQ(spreadsheetDateTime({darvick::fromLocal(early), 0}), 61.0);
}

TEST(SheetExtras, PartNamesKeepToThirtyOneCharacters) {
    // The part number goes after the name as " (n)".
    EXPECT_EQ(partSheetName("Archive", 2), "Archive (2)");
    const std::string longName(31, 'x');
    // When the name plus " (12)" would pass 31 characters, the name is cut and an ellipsis added:
    // 25 + 1 + 5 = 31.
    std::string named = partSheetName(longName, 12);
    EXPECT_EQ(sheetNameLength(named), 31u);
    EXPECT_EQ(named, std::string(25, 'x') + "… (12)");
    // Thirty half-width kana plus " (3)" are cut the same way, counted in characters, not bytes.
    EXPECT_EQ(sheetNameLength(partSheetName("ｱｲｳｴｵｶｷｸｹｺｱｲｳｴｵｶｷｸｹｺｱｲｳｴｵｶｷｸｹｺ", 3)), 31u);
}

// The worked example: both, branch layout, every option, table at B2.
TEST(SheetExtras, WorkbookCarriesGroupsFreezeFilterAndTypedColumns) {
    TempTree dir;
    VectorTable table({{"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
                       {"1", "D", "/", "Archive", "Invoices", ""},
                       {"2", "F", "", "", "└──", "2023.csv"},
                       {"3", "F", "", "└─", "readme.txt", ""}});
    Tree t;
    darvick::LocalDateTime when{2023, 12, 24, 18, 30, 5};
    // All three entries share one local time, so every date cell below shows the same value.
    t.add("/Archive/Invoices", true, 4096, darvick::fromLocal(when));
    t.add("/Archive/Invoices/2023.csv", false, 5000, darvick::fromLocal(when));
    t.add("/Archive/readme.txt", false, 3000, darvick::fromLocal(when));
    EntryFacts facts(t.paths, t.attrs, t.folder);

    QuietObserver obs;
    TransferContext ctx;
    ctx.table = &table;
    ctx.options.outline = true;
    ctx.options.freezeHeader = true;
    ctx.options.autoFilter = true;
    ctx.options.extraColumns = *parseExtraColumns("size,modified,type,files");
    ctx.searchRoot = "/Archive";
    ctx.pathField = "/Archive";
    ctx.parentField = "/";
    ctx.rowCountField = 3;
    ctx.dateLine = dateLineText();
    ctx.observer = &obs;
    ctx.facts = &facts;
    // Outline levels are counted from the column of the root's entries, found from the root and
    // its first entry.
    ctx.outlineRootColumn = rootFolderColumn("/Archive", "/Archive/Invoices");
    const std::string file = dir.path("book.xlsx");
    excel::ExcelBackend backend(savingTo(file));
    ASSERT_EQ(runTransfer(backend, ctx), TransferOutcome::Completed)
        << ::testing::PrintToString(obs.messages);

    // The table fills B to G, so the four extras stand in H to K in the order parsed. The filter
    // runs from the header in row 2 to the last data row 5. The folder row shows its files' total
    // (5000) and count (1) but no type; file rows show a type and no count.
    EXPECT_EQ(extrasDump(file, "H"), "sheet |Archive\n"
                                     "freeze D3\n"
                                     "filter B2:K5\n"
                                     "summaryBelow False\n"
                                     "level 4 1 open\n"
                                     "H2 s サイズ @\n"
                                     "I2 s 更新日時 @\n"
                                     "J2 s 種類 @\n"
                                     "K2 s ファイル数 @\n"
                                     "H3 n 5000 #,##0\n"
                                     "I3 d 2023-12-24T18:30:05 yyyy/mm/dd h:mm:ss\n"
                                     "K3 n 1 General\n"
                                     "H4 n 5000 #,##0\n"
                                     "I4 d 2023-12-24T18:30:05 yyyy/mm/dd h:mm:ss\n"
                                     "J4 s csv @\n"
                                     "H5 n 3000 #,##0\n"
                                     "I5 d 2023-12-24T18:30:05 yyyy/mm/dd h:mm:ss\n"
                                     "J5 s txt @\n");
}

TEST(SheetExtras, LongTableContinuesOnNumberedSheets) {
    TempTree dir;
    std::vector<std::vector<std::string>> rows{{"s/n", "D/F", "1st", "2nd", "3rd"}};
    Tree t;
    for (int d = 1; d <= 2; ++d) {
        std::string folder = "d" + std::to_string(d);
        // rows.size() before the push is the row's serial number, since the header sits at index
        // 0.
        rows.push_back({std::to_string(rows.size()), "D", "/", folder, ""});
        t.add("/" + folder, true);
        for (int f = 1; f <= 4; ++f) {
            std::string name = "f" + std::to_string(f);
            rows.push_back({std::to_string(rows.size()), "F", "/", folder, name});
            t.add("/" + folder + "/" + name, false, 10);
        }
    }
    VectorTable table(rows);
    EntryFacts facts(t.paths, t.attrs, t.folder);
    QuietObserver obs;
    TransferContext ctx;
    ctx.table = &table;
    // The table starts at A1, so the dump from column A shows every cell.
    ctx.options.columnPos = 0;
    ctx.options.rowPos = 0;
    ctx.options.outline = true;
    ctx.options.extraColumns = {ExtraColumn::Files};
    ctx.searchRoot = "/";
    // Ten data rows: two folders with four files each.
    ctx.rowCountField = 10;
    ctx.dateLine = "作成日：DATE";
    ctx.observer = &obs;
    ctx.facts = &facts;
    ctx.outlineRootColumn = rootFolderColumn("/", "/d1");
    const std::string file = dir.path("book.xlsx");
    excel::ExcelBackend excelBackend(savingTo(file));
    // Seven rows a sheet: the header, five data rows and the date line.
    ShortSheets backend(excelBackend, 7);
    ASSERT_EQ(runTransfer(backend, ctx), TransferOutcome::Completed)
        << ::testing::PrintToString(obs.messages);
    // The ten rows go five to a sheet, and the second sheet repeats the header and continues the
    // serials at 6. The sheet name comes from the root "/", and the second sheet adds " (2)". Only
    // the last sheet carries the date line (A7); the first sheet's row 7 stays empty. Each folder
    // row's file count is 4.
    EXPECT_EQ(extrasDump(file, "A"),
              "sheet |\n"
              "freeze None\n"
              "filter None\n"
              "summaryBelow False\n"
              "level 3 1 open\nlevel 4 1 open\nlevel 5 1 open\nlevel 6 1 open\n"
              "A1 s s/n @\nB1 s D/F @\nC1 s 1st @\nD1 s 2nd @\nE1 s 3rd @\nF1 s ファイル数 @\n"
              "A2 n 1 #\nB2 s D @\nC2 s / @\nD2 s d1 @\nF2 n 4 General\n"
              "A3 n 2 #\nB3 s F @\nC3 s / @\nD3 s d1 @\nE3 s f1 @\n"
              "A4 n 3 #\nB4 s F @\nC4 s / @\nD4 s d1 @\nE4 s f2 @\n"
              "A5 n 4 #\nB5 s F @\nC5 s / @\nD5 s d1 @\nE5 s f3 @\n"
              "A6 n 5 #\nB6 s F @\nC6 s / @\nD6 s d1 @\nE6 s f4 @\n"
              "sheet | (2)\n"
              "freeze None\n"
              "filter None\n"
              "summaryBelow False\n"
              "level 3 1 open\nlevel 4 1 open\nlevel 5 1 open\nlevel 6 1 open\n"
              "A1 s s/n @\nB1 s D/F @\nC1 s 1st @\nD1 s 2nd @\nE1 s 3rd @\nF1 s ファイル数 @\n"
              "A2 n 6 #\nB2 s D @\nC2 s / @\nD2 s d2 @\nF2 n 4 General\n"
              "A3 n 7 #\nB3 s F @\nC3 s / @\nD3 s d2 @\nE3 s f1 @\n"
              "A4 n 8 #\nB4 s F @\nC4 s / @\nD4 s d2 @\nE4 s f2 @\n"
              "A5 n 9 #\nB5 s F @\nC5 s / @\nD5 s d2 @\nE5 s f3 @\n"
              "A6 n 10 #\nB6 s F @\nC6 s / @\nD6 s d2 @\nE6 s f4 @\n"
              "A7 s 作成日：DATE @\n");
}

// A split sheet's extras stand right of its own last written column; the levels its group never reaches
// come after them, and the filter ends with the extras.
TEST(SheetExtras, SplitSheetExtrasFollowTheSheetsOwnLastColumn) {
    TempTree dir;
    VectorTable table({{"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
                       {"1", "D", "/", "a", "", ""},
                       {"2", "F", "/", "a", "x.txt", ""},
                       {"3", "D", "/", "b", "", ""},
                       {"4", "D", "/", "b", "c", ""},
                       {"5", "F", "/", "b", "c", "y"}});
    Tree t;
    t.add("/a", true);
    t.add("/a/x.txt", false, 100);
    t.add("/b", true);
    t.add("/b/c", true);
    t.add("/b/c/y", false, 200);
    EntryFacts facts(t.paths, t.attrs, t.folder);
    QuietObserver obs;
    TransferContext ctx;
    ctx.table = &table;
    // No date line, so each split sheet ends at its last data row.
    ctx.options.dateLine = false;
    ctx.options.autoFilter = true;
    ctx.options.splitSheets = true;
    // Groups form on the "2nd" column, so folders a and b each get a sheet.
    ctx.options.splitPos = 1; // "2nd"
    ctx.options.extraColumns = {ExtraColumn::Type, ExtraColumn::Files};
    ctx.searchRoot = "/";
    ctx.rowCountField = 5;
    ctx.observer = &obs;
    ctx.facts = &facts;
    const std::string file = dir.path("book.xlsx");
    excel::ExcelBackend backend(savingTo(file));
    ASSERT_EQ(runTransfer(backend, ctx), TransferOutcome::Completed)
        << ::testing::PrintToString(obs.messages);
    // Only the split sheets from "sheet a" on are compared.
    std::string dump = extrasDump(file, "B");
    dump = dump.substr(dump.find("sheet a\n"));
    // Each sheet shows s/n and the columns from the split level on, and numbers its rows from 1.
    // Group a never fills "4th", so its extras start at E and its filter ends at F. Group b
    // reaches "4th" through y, so its extras and filter move one column right, to G.
    EXPECT_EQ(dump, "sheet a\n"
                    "freeze None\n"
                    "filter B2:F4\n"
                    "summaryBelow True\n"
                    "B2 s s/n @\nC2 s 2nd @\nD2 s 3rd @\nE2 s 種類 @\nF2 s ファイル数 @\n"
                    "B3 n 1 #\nC3 s a @\nF3 n 1 General\n"
                    "B4 n 2 #\nC4 s a @\nD4 s x.txt @\nE4 s txt @\n"
                    "sheet b\n"
                    "freeze None\n"
                    "filter B2:G5\n"
                    "summaryBelow True\n"
                    "B2 s s/n @\nC2 s 2nd @\nD2 s 3rd @\nE2 s 4th @\nF2 s 種類 @\nG2 s ファイル数 @\n"
                    "B3 n 1 #\nC3 s b @\nG3 n 1 General\n"
                    "B4 n 2 #\nC4 s b @\nD4 s c @\nG4 n 1 General\n"
                    "B5 n 3 #\nC5 s b @\nD5 s c @\nE5 s y @\n");
}

TEST(SheetExtras, OnlyTooWideTablesAreRefused) {
    TempTree dir;
    // Three table columns: s/n, D/F and 1st.
    VectorTable table({{"s/n", "D/F", "1st"}, {"1", "F", "a"}});
    QuietObserver obs;
    TransferContext ctx;
    ctx.table = &table;
    ctx.options.columnPos = 0;
    ctx.options.extraColumns = *parseExtraColumns("size,type");
    ctx.observer = &obs;
    // The hooks stay empty; the run is expected to end at the fit check, before any dialog.
    FileHooks hooks;
    excel::ExcelBackend excelBackend(std::move(hooks));
    // Narrow forwards every call but limits, which allow only four columns.
    struct Narrow final : SpreadsheetBackend {
        SpreadsheetBackend& in;
        explicit Narrow(SpreadsheetBackend& i) : in(i) {}
        SheetLimits limits() const override { return {1048576, 4}; }
        bool open(const TransferContext& c) override { return in.open(c); }
        std::optional<std::string> writeExpandedSheet(const ExpandedSheetLayout& s) override {
            return in.writeExpandedSheet(s);
        }
        void nameExpandedSheet(const std::string& n) override { in.nameExpandedSheet(n); }
        bool nextSheet() override { return in.nextSheet(); }
        bool writeSplitSheet(const SplitSheetLayout& s) override { return in.writeSplitSheet(s); }
        SheetNaming nameSplitSheet(const std::string& n, const std::string& f) override {
            return in.nameSplitSheet(n, f);
        }
        bool finish() override { return in.finish(); }
        void abort() override { in.abort(); }
        void close() override { in.close(); }
        bool connected() const override { return in.connected(); }
    } narrow(excelBackend);
    // Three table columns and two extra ones do not fit four columns.
    EXPECT_EQ(runTransfer(narrow, ctx), TransferOutcome::Refused);
    // The refusal gives exactly one message, and the wrapped backend is not left connected.
    ASSERT_EQ(obs.messages.size(), 1u);
    EXPECT_FALSE(excelBackend.connected());
}
