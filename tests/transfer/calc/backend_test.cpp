// Whole transfers into the real office, read back through UNO. The cases run in this order on purpose:
// the ones that end the office come last.

#include "calc_test_support.h"

#include "transfer/sheet_extras.h"
#include "transfer/sheet_layout.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace darvick::calc::test {
namespace {

using transfer::LinkScope;
using transfer::TransferOutcome;

// The worked example in its POSIX form, branch layout.
std::vector<std::vector<std::string>> branchExample() {
    return {{"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
            {"1", "D", "/", "Archive", "Invoices", ""},
            {"2", "F", "", "", "└──", "2023.csv"},
            {"3", "F", "", "└─", "readme.txt", ""}};
}

void expectCells(CalcDocument& doc, int b, int a, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            int col = b + int(j), row = a + int(i);
            EXPECT_EQ(doc.cellText(col, row), rows[i][j]) << "cell " << col << "," << row;
            EXPECT_EQ(doc.cellIsText(col, row), !rows[i][j].empty()) << "cell " << col << "," << row;
        }
}

void expectLink(CalcDocument& doc, int col, int row, const std::string& url, const std::string& text) {
    auto [u, t] = doc.urlField(col, row);
    EXPECT_EQ(u, url) << "cell " << col << "," << row;
    EXPECT_EQ(t, text) << "cell " << col << "," << row;
    EXPECT_EQ(doc.cellText(col, row), text);
    auto look = doc.charLook(col, row);
    EXPECT_EQ(look.color, kLinkColor);
    EXPECT_EQ(look.underline, 1);
    EXPECT_EQ(look.underlineColor, kLinkColor);
}

void expectNoLink(CalcDocument& doc, int col, int row) {
    EXPECT_EQ(doc.urlField(col, row).first, "") << "cell " << col << "," << row;
}

// Line widths come back rounded through the office's own unit.
void expectWidth(int got, int want) {
    EXPECT_NEAR(got, want, 2);
}

TEST(CalcTransfer, WorkedExampleWithSplitSheetsAndAbsoluteLinks) {
    Transfer t(branchExample(), {"/Archive/Invoices", "/Archive/Invoices/2023.csv", "/Archive/readme.txt"});
    auto& o = t.context.options;
    o.columnPos = 0;
    o.rowPos = 1;
    o.titleOn = true;
    o.titleRow = 0;
    o.splitSheets = true;
    o.splitPos = 1; // "2nd"
    o.hyperlinks = true;
    o.linkScope = LinkScope::All;
    o.rootLink = true;
    t.context.searchRoot = "/Archive";
    t.context.pathField = "/Archive";
    t.context.parentField = "/";

    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    EXPECT_TRUE(t.observer.messages.empty());
    CalcBackend& backend = sharedBackend();
    ASSERT_TRUE(backend.connected());
    CalcDocument& doc = *backend.document();
    ASSERT_EQ(doc.sheetCount(), 2);
    EXPECT_EQ(doc.sheetName(0), "|Archive");
    EXPECT_EQ(doc.sheetName(1), "Archive");

    doc.useSheet(0);
    expectCells(doc, 0, 1, branchExample());
    EXPECT_EQ(doc.cellText(0, 0), "/Archive");           // title
    EXPECT_EQ(doc.cellText(0, 5), "作成日：2026/12/15"); // date line under the table
    expectLink(doc, 4, 2, "file:///Archive/Invoices", "Invoices");
    expectLink(doc, 5, 3, "file:///Archive/Invoices/2023.csv", "2023.csv");
    expectLink(doc, 4, 4, "file:///Archive/readme.txt", "readme.txt");
    // The root link walks left from the first entry: the path field's folder and the parent field's.
    expectLink(doc, 3, 2, "file:///Archive", "Archive");
    expectLink(doc, 2, 2, "file:///", "/");
    expectNoLink(doc, 1, 2);
    expectNoLink(doc, 3, 4);
    auto frame = doc.borders({0, 1, 5, 4});
    expectWidth(frame.top, 20);
    expectWidth(frame.left, 20);
    expectWidth(frame.bottom, 20);
    expectWidth(frame.right, 20);
    expectWidth(frame.horizontal, 10);
    expectWidth(frame.vertical, 10);
    EXPECT_EQ(frame.topColor, 0);

    doc.useSheet(1);
    expectCells(doc, 0, 1,
                {{"s/n", "2nd", "3rd", "4th"},
                 {"1", "Archive", "Invoices", ""},
                 {"2", "", "└──", "2023.csv"},
                 {"3", "└─", "readme.txt", ""}});
    EXPECT_EQ(doc.cellText(0, 0), "Archive");
    EXPECT_EQ(doc.cellText(0, 5), "作成日：2026/12/15");
    expectLink(doc, 2, 2, "file:///Archive/Invoices", "Invoices");
    expectLink(doc, 3, 3, "file:///Archive/Invoices/2023.csv", "2023.csv");
    expectLink(doc, 2, 4, "file:///Archive/readme.txt", "readme.txt");
    expectNoLink(doc, 1, 2); // the cell left of the entry lies in column 1
    auto splitFrame = doc.borders({0, 1, 3, 4});
    expectWidth(splitFrame.left, 20);
    expectWidth(splitFrame.right, 20);

    // Progress reached the last row of the expanded sheet and of the split sheet.
    using Point = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(std::count(t.observer.points.begin(), t.observer.points.end(), Point(3, 3)), 2);
    EXPECT_TRUE(backend.hasUnsavedDocument());

    // Absolute links stay absolute in the saved file.
    std::string ods = workFolder().path("example.ods");
    doc.storeAsOds(ods);
    EXPECT_NE(contentXml(ods).find("xlink:href=\"file:///Archive/Invoices\""), std::string::npos);
}

TEST(CalcTransfer, RelativeLinksAreSavedRelativeToTheDocument) {
    // The document is saved in the link base, as the note asks: the saved links start there.
    std::string base = workFolder().path("base");
    std::filesystem::create_directories(base);
    Transfer t({{"s/n", "D/F", "1st", "2nd"}, {"1", "F", "r", "a b.txt"}, {"2", "F", "r", "c#%.txt"}},
               {"./r/a b.txt", "./r/c#%.txt"});
    t.context.options.hyperlinks = true;
    t.context.options.relativeLinks = true;
    t.context.options.dateLine = false;
    t.context.searchRoot = base + "/r";
    t.context.linkBase = base + "/";
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    expectLink(doc, 4, 2, fileUrlOf(base) + "/r/a%20b.txt", "a b.txt");
    expectLink(doc, 4, 3, fileUrlOf(base) + "/r/c%23%25.txt", "c#%.txt");
    EXPECT_EQ(doc.cellText(1, 4), ""); // no date line

    std::string ods = base + "/links.ods";
    doc.storeAsOds(ods);
    // OpenDocument counts relative links from the package itself, hence the leading "../".
    std::string xml = contentXml(ods);
    EXPECT_NE(xml.find("xlink:href=\"../r/a%20b.txt\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("xlink:href=\"../r/c%23%25.txt\""), std::string::npos);
}

TEST(CalcTransfer, SplitSheetClosesItsSpareColumnsAndWidensTheLeadingColumns) {
    // Split at "2nd": group "a" ends at the 3rd column, group "b" reaches the 4th.
    Transfer t({{"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
                {"1", "F", "/", "a", "x.txt", ""},
                {"2", "F", "/", "b", "c", "a rather long file name.txt"}});
    auto& o = t.context.options;
    o.columnPos = 2;
    o.rowPos = 3;
    o.titleOn = true;
    o.titleRow = 1;
    o.splitSheets = true;
    o.splitPos = 1;
    t.context.searchRoot = "/";
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    ASSERT_EQ(doc.sheetCount(), 3);
    EXPECT_EQ(doc.sheetName(0), "|");
    EXPECT_EQ(doc.sheetName(1), "a");
    EXPECT_EQ(doc.sheetName(2), "b");

    doc.useSheet(0);
    int w = doc.columnWidth(2);
    EXPECT_EQ(doc.columnWidth(0), w);
    EXPECT_EQ(doc.columnWidth(1), w);
    EXPECT_GT(doc.columnWidth(7), doc.columnWidth(6)) << "widths fitted to the texts";

    doc.useSheet(1);
    // The spare column's header went with its contents.
    expectCells(doc, 2, 3, {{"s/n", "2nd", "3rd", ""}, {"1", "a", "x.txt", ""}});
    EXPECT_EQ(doc.cellText(2, 1), "a");
    EXPECT_EQ(doc.cellText(2, 5), "作成日：2026/12/15");
    // The spare column right of the deepest written one lost its inner lines and got one left line.
    auto spare = doc.borders({5, 3, 5, 4});
    expectWidth(spare.left, 20);
    EXPECT_LE(spare.horizontal, 0);
    EXPECT_LE(spare.right, 0);
    EXPECT_EQ(doc.cellText(5, 3), "");

    doc.useSheet(2);
    expectCells(doc, 2, 3, {{"s/n", "2nd", "3rd", "4th"}, {"1", "b", "c", "a rather long file name.txt"}});
    auto full = doc.borders({2, 3, 5, 4});
    expectWidth(full.right, 20);
    expectWidth(full.horizontal, 10);
}

// Expected texts of a rectangle as the office shows them: an empty string is an empty cell, so an error
// value such as #N/A fails.
void expectShown(CalcDocument& doc, int b, int a, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            if (rows[i][j].empty()) {
                EXPECT_FALSE(doc.cellIsText(b + int(j), a + int(i)))
                    << "cell " << b + int(j) << "," << a + int(i);
            }
            EXPECT_EQ(doc.cellText(b + int(j), a + int(i)), rows[i][j])
                << "cell " << b + int(j) << "," << a + int(i);
        }
}

// Split sheets put the extra columns right of their own last written column; the levels their group
// never reaches follow as the cleared block. Cells without a value stay empty, and the document ends on
// the expanded sheet.
TEST(CalcTransfer, ExtraColumnsStandBesideEachSheetsOwnTableAndEmptyStaysEmpty) {
    Transfer t({{"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
                {"1", "D", "/", "a", "", ""},
                {"2", "F", "/", "a", "x.txt", ""},
                {"3", "D", "/", "b", "", ""},
                {"4", "D", "/", "b", "c", ""},
                {"5", "F", "/", "b", "c", "y"}});
    darvick::PathList paths;
    darvick::AttrRecords attrs;
    const std::vector<bool> folder = {true, false, true, true, false};
    const std::pair<const char*, std::uint64_t> entries[] = {
        {"/a", 0}, {"/a/x.txt", 100}, {"/b", 0}, {"/b/c", 0}, {"/b/c/y", 200}};
    for (auto [path, size] : entries) {
        paths.append(path);
        darvick::AttrRecord r;
        r.size = size;
        attrs.push_back(r);
    }
    transfer::EntryFacts facts(paths, attrs, folder);
    auto& o = t.context.options;
    o.columnPos = 1;
    o.rowPos = 1;
    o.dateLine = false;
    o.splitSheets = true;
    o.splitPos = 1; // "2nd"
    o.extraColumns = {transfer::ExtraColumn::Type, transfer::ExtraColumn::Files, transfer::ExtraColumn::Size};
    t.context.facts = &facts;
    t.context.searchRoot = "/";
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    ASSERT_EQ(doc.sheetCount(), 3);
    EXPECT_EQ(doc.activeSheet(), 0) << "the document ends on the expanded sheet";

    doc.useSheet(0);
    expectShown(doc, 7, 1,
                {{"種類", "ファイル数", "サイズ"},
                 {"", "1", "100"},
                 {"txt", "", "100"},
                 {"", "1", "200"},
                 {"", "1", "200"},
                 {"", "", "200"}});

    doc.useSheet(1);
    expectShown(doc, 1, 1,
                {{"s/n", "2nd", "3rd", "種類", "ファイル数", "サイズ", ""},
                 {"1", "a", "", "", "1", "100", ""},
                 {"2", "a", "x.txt", "txt", "", "100", ""}});
    auto extrasLines = doc.borders({4, 1, 6, 3});
    expectWidth(extrasLines.horizontal, 10);
    expectWidth(extrasLines.vertical, 10);
    auto spare = doc.borders({7, 1, 7, 3});
    expectWidth(spare.left, 20);
    EXPECT_LE(spare.horizontal, 0);
    EXPECT_LE(spare.right, 0);

    doc.useSheet(2);
    expectShown(doc, 1, 1,
                {{"s/n", "2nd", "3rd", "4th", "種類", "ファイル数", "サイズ", ""},
                 {"1", "b", "", "", "", "1", "200", ""},
                 {"2", "b", "c", "", "", "1", "200", ""},
                 {"3", "b", "c", "y", "", "", "200", ""}});
    expectWidth(doc.borders({1, 1, 7, 4}).right, 20);

    // The work sheet the widths are measured on never shows among the tabs.
    doc.fitColumnsTo(1, widthTextsOf({{"abc", "a longer text"}}), false);
    const int last = doc.sheetCount() - 1;
    ASSERT_EQ(last, 3);
    EXPECT_FALSE(doc.sheetVisible(last)) << doc.sheetName(last);
    doc.dropWorkSheet();
}

// The content part of the document the shared back end fills from rows, and of the one a back end of
// its own makes from the same rows only to store it (with its last detail).
struct FilledAndStored {
    std::string filled, stored, detail;
    bool writtenEarly = false;
};
// startEarly: the office starts before the transfer, as darvick-cli starts it while it walks the tree.
template <class Rows, class Options>
FilledAndStored filledAndStored(const Rows& rows, Options&& options, bool startEarly = false) {
    FilledAndStored r;
    Transfer shared(rows);
    options(shared);
    EXPECT_EQ(shared.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    const std::string filled = workFolder().path("filled.ods");
    sharedBackend().document()->storeAsOds(filled);
    r.filled = contentXml(filled);

    CalcBackendOptions o;
    o.launch.workRoot = workFolder().path("office");
    o.storePath = workFolder().path("stored.ods");
    CalcBackend storing(o);
    if (startEarly)
        storing.prepare();
    Transfer alone(rows);
    options(alone);
    EXPECT_EQ(alone.run(storing), TransferOutcome::Completed) << storing.lastDetail();
    r.detail = storing.lastDetail();
    r.writtenEarly = storing.importWrittenEarly();
    r.stored = contentXml(o.storePath);
    return r;
}

// The table at C3 under a title, one sheet per folder of the 2nd level, outlined and filtered.
void splitSheetsUnderATitle(Transfer& t) {
    auto& o = t.context.options;
    o.columnPos = 2;
    o.rowPos = 2;
    o.titleOn = true;
    o.titleRow = 0;
    o.splitSheets = true;
    o.splitPos = 1;
    o.outline = true;
    o.autoFilter = true;
    t.context.searchRoot = "/Archive";
    t.context.outlineRootColumn = 3;
}

// Small sheets are written in one call and fitted on themselves: the document stored is the one the
// import and the measured widths make.
TEST(CalcTransfer, SmallSheetsWrittenInOneCallMakeTheImportedDocument) {
    auto rows = branchExample();
    rows.push_back({"4", "F", "", "", "資料フォルダ", "a rather long file name.txt"});
    // A group that never reaches the last level: its sheet has a spare block.
    rows.push_back({"5", "D", "/", "Other", "", ""});
    rows.push_back({"6", "F", "/", "Other", "z.txt", ""});
    auto options = [](Transfer& t) {
        splitSheetsUnderATitle(t);
        t.context.options.extraColumns = {transfer::ExtraColumn::Files};
    };
    const FilledAndStored r = filledAndStored(rows, options);
    EXPECT_EQ(r.stored, r.filled);
}

// The file the office loads, read without the office: its type first and uncompressed, as readers look
// for it; sheet names taken or refused by the office's own rules.
TEST(OdsBook, TypeComesFirstUncompressedAndNamesFollowTheOfficesRules) {
    OdsBook book;
    book.addSheet("Sheet1");
    book.addSheet("Sheet2");
    struct Case {
        std::string name;
        bool taken;
    } cases[] = {{"Archive", true},   {"INBOX", false} /* sheet 0 has it, letters ignore case */,
                 {"a:b", false},      {"a[b]", false},
                 {"'quoted'", false}, {"it's", true},
                 {"", false},         {"資料　全角", true}};
    ASSERT_TRUE(book.renameSheet(0, "Inbox"));
    for (const Case& c : cases)
        EXPECT_EQ(book.renameSheet(1, c.name), c.taken) << c.name;
    EXPECT_EQ(book.sheetName(0), "Inbox");
    EXPECT_EQ(book.sheetName(1), "資料　全角");

    book.addRow(1, {OdsCell{}, OdsCell{OdsCell::Text, "x", "", 0, false}});
    const std::string path = workFolder().path("book.ods");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(book.write(fd));
    ::close(fd);
    const auto listing = darvick::test::commandOutput(
        "python3 -c \"import zipfile; z = zipfile.ZipFile('" + path +
        "'); i = z.infolist()[0]; print(i.filename, i.compress_type, z.read(i).decode()); "
        "print(sorted(n.filename for n in z.infolist()))\"");
    EXPECT_EQ(listing.text,
              "mimetype 0 application/vnd.oasis.opendocument.spreadsheet\n"
              "['META-INF/manifest.xml', 'content.xml', 'meta.xml', 'mimetype', 'settings.xml', "
              "'styles.xml']\n");
}

// The same table stored through calls sheet by sheet and through one file the office loads, with split
// sheets and without: the same cells, links, lines, fonts, number formats, widths, groups, frozen panes,
// filters and active sheet, whatever the office named its styles. The texts are ones a file has to code
// (blanks, tabs, several lines), and one with a control character no file can hold, which goes in after
// the load.
TEST(CalcTransfer, ADocumentLoadedFromOneFileIsTheOneWrittenSheetBySheet) {
    std::vector<std::vector<std::string>> rows = {
        {"s/n", "D/F", "1st", "2nd", "3rd", "4th"},
        {"1", "D", "/", "Archive", "", ""},
        {"2", "D", "/", "Archive", "Invoices", ""},
        {"3", "F", "/", "Archive", "Invoices", "2023  two blanks.csv"},
        {"4", "F", "/", "Archive", "Invoices", " leading\tand tab"},
        {"5", "F", "/", "Archive", "Invoices", "line\nfeed"},
        {"6", "F", "/", "Archive", "Invoices", "bell\x07inside"},
        {"7", "D", "/", "Other", "", ""},
        {"8", "F", "/", "Other", "z.txt ", ""},
        {"9", "F", "/", "x:y", "refused name", ""},
    };
    std::vector<std::string> links = {"/Archive",
                                      "/Archive/Invoices",
                                      "/Archive/Invoices/2023  two blanks.csv",
                                      "/Archive/Invoices/ leading\tand tab",
                                      "/Archive/Invoices/line\nfeed",
                                      "/Archive/Invoices/bell\x07inside",
                                      "/Other",
                                      "/Other/z.txt ",
                                      "/x:y/refused name"};
    const std::string cells = ODS_CELLS;
    auto stored = [&](bool wholeFile, bool split, const std::string& name) {
        CalcBackendOptions options;
        options.launch.workRoot = workFolder().path("office");
        options.storePath = workFolder().path(name);
        options.wholeFile = wholeFile;
        CalcBackend backend(options);
        Transfer t(rows, links);
        splitSheetsUnderATitle(t);
        auto& o = t.context.options;
        o.splitSheets = split;
        o.hyperlinks = true;
        o.linkScope = LinkScope::All;
        o.rootLink = true;
        o.freezeHeader = true;
        o.extraColumns = {transfer::ExtraColumn::Type, transfer::ExtraColumn::Files};
        t.context.pathField = "/Archive";
        t.context.parentField = "/";
        EXPECT_EQ(t.run(backend), TransferOutcome::Completed) << backend.lastDetail();
        EXPECT_TRUE(t.observer.messages.empty());
        return darvick::test::commandOutput("python3 " + cells + " " + options.storePath).text;
    };
    // Without split sheets too: the expanded sheet's links then go into the file as well.
    for (bool split : {true, false}) {
        const std::string bySheet = stored(false, split, "by-sheet.ods");
        const std::string oneFile = stored(true, split, "one-file.ods");
        ASSERT_NE(bySheet.find("panes"), std::string::npos) << bySheet;
        EXPECT_NE(bySheet.find("/Archive/Invoices/2023"), std::string::npos) << bySheet;
        EXPECT_EQ(oneFile, bySheet) << (split ? "split sheets" : "the expanded sheet alone");
    }
    // Nothing of the file is left for the office's folder to hold.
    for (const auto& office : std::filesystem::directory_iterator(workFolder().path("office")))
        EXPECT_FALSE(std::filesystem::exists(office.path() / "tmp" / "import" / "document.ods"));
}

TEST(CalcTransfer, RefusedSheetNameTakesItsFallback) {
    // "x:y" and "xy" are different groups whose cleaned names are the same: the office refuses the
    // second one.
    Transfer t({{"s/n", "D/F", "1st", "2nd", "3rd"},
                {"1", "D", "/", "x:y", ""},
                {"2", "F", "/", "x:y", "f1"},
                {"3", "D", "/", "xy", ""},
                {"4", "F", "/", "xy", "f2"}});
    t.context.options.splitSheets = true;
    t.context.options.splitPos = 1;
    t.context.searchRoot = "/";
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    ASSERT_EQ(doc.sheetCount(), 3);
    EXPECT_EQ(doc.sheetName(1), "xy");
    EXPECT_EQ(doc.sheetName(2), transfer::fallbackSheetName("xy", 3));
    EXPECT_TRUE(t.observer.messages.empty());
}

// The same texts written cell by cell on a sheet of their own: what every cell must read back as.
void expectSameAsCellByCell(CalcDocument& doc, int sheet, int b, int a,
                            const std::vector<std::vector<std::string>>& rows) {
    doc.insertSheet("by-cell", doc.sheetCount());
    const int reference = doc.sheetCount() - 1;
    doc.useSheet(reference);
    doc.writeTexts(b, a, rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            const int col = b + int(j), row = a + int(i);
            doc.useSheet(reference);
            const std::string want = doc.cellText(col, row);
            const bool wantText = doc.cellIsText(col, row);
            doc.useSheet(sheet);
            EXPECT_EQ(doc.cellText(col, row), want) << "cell " << col << "," << row;
            EXPECT_EQ(doc.cellIsText(col, row), wantText) << "cell " << col << "," << row;
        }
}

// Each text is one the office's text import treats specially unless it is quoted and typed as text.
std::vector<std::vector<std::string>> bendingTexts() {
    const std::string byteOrderMark = "\xEF\xBB\xBF";
    return {
        {byteOrderMark + "s/n", "D/F", "1st", "2nd"},
        {"1", "F", "123", "=1+1"},
        {"2", "F", " leading", "trailing "},
        {"3", "F", "quote\"inside", "comma,inside"},
        {"4", "F", "line\nfeed", "carriage\rreturn\r\nand both"},
        {"5", "F", "0123", "'apostrophe"},
        {"6", "F", "tab\tinside", "TRUE"},
        {"7", "F", "not utf-8 \xFF\xFE", ""},
        {"8", "F", "資料　全角", std::string(5000, 'x')},
        {"9", "F", "\"", "50%"},
    };
}

TEST(CalcTransfer, TextsTheBulkImportCouldBendArriveAsTheyAre) {
    const std::string byteOrderMark = "\xEF\xBB\xBF";
    const auto rows = bendingTexts();
    Transfer t(rows);
    t.context.options.columnPos = 1;
    t.context.options.rowPos = 2;
    t.context.options.dateLine = false;
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    EXPECT_EQ(doc.sheetCount(), 1) << "no work sheet is left behind";
    EXPECT_EQ(doc.cellText(3, 3), "123");
    EXPECT_TRUE(doc.cellIsText(3, 3));
    EXPECT_EQ(doc.cellText(4, 3), "=1+1");
    EXPECT_EQ(doc.cellText(1, 2), byteOrderMark + "s/n");
    EXPECT_EQ(doc.cellText(4, 10), std::string(5000, 'x'));
    expectSameAsCellByCell(doc, 0, 1, 2, rows);
}

// Row numbers, proportional letters, wide characters and repeats: the widths fitted from each column's
// distinct texts are the office's own fit of the whole sheet.
std::vector<std::vector<std::string>> widthTable() {
    std::vector<std::vector<std::string>> rows = {{"s/n", "D/F", "1st", "2nd", "3rd"}};
    const std::vector<std::string> names = {"iiiiiiiiiiii", "WWWWWW", "資料フォルダ", "mixed Ab 資料_12",
                                            "x"};
    for (int i = 1; i <= 300; ++i)
        rows.push_back({std::to_string(i), i % 2 ? "F" : "D", "common", names[std::size_t(i) % names.size()],
                        i == 150 ? "the one long name of the whole table.txt" : "f" + std::to_string(i % 7)});
    return rows;
}

TEST(CalcTransfer, WidthsFittedFromDistinctTextsAreTheOfficesOwn) {
    Transfer t(widthTable());
    t.context.options.columnPos = 1;
    t.context.options.dateLine = false;
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    std::vector<int> fitted;
    for (int c = 0; c <= 6; ++c)
        fitted.push_back(doc.columnWidth(c));
    doc.fitColumns(1, 5);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(fitted[std::size_t(c)], doc.columnWidth(c)) << "column " << c;
    EXPECT_EQ(fitted[0], fitted[1]) << "the column left of the table takes the first column's width";
    EXPECT_GT(fitted[5], fitted[4]);
}

// Texts whose widths a sum of character widths gets wrong: kerned pairs (the longest by characters and
// by estimate is not the widest), neutral characters that take the East Asian or the Arabic font after
// such letters, combining marks, changes of script, many near-equal texts, a line break, invalid UTF-8.
TEST(CalcTransfer, WidthsOfTextsThatMisleadAnEstimateAreTheOfficesOwn) {
    const std::vector<std::vector<std::string>> columns = {
        {"AVAVAVAVAVAVAVAV", "WWWWWWWWWWWWW", "To Ta Ty Yo", "LTLTLTLT", "mmmmmmmmmmmm"},
        {"資料“最終版”…", "資料\"最終版\"...", "報告書ー―〜", "報告書-—~", "１２３４５６", "123456ab",
         "資“”“”“”“”“”“”“”“”", "WWWWWWWWWWWWWW"},
        {"مرحبا 123 (نسخة)", "مرحبا", "שלום 1-2-3", "नमस्ते दुनिया", "e\u0301e\u0301e\u0301e\u0301", "ﷺﷺ"},
        {"a報b告c書d資e料f", "報告書資料abcdef", "Ａｂｃ資料ｄｅｆ", "ｱｲｳｴｵｶｷｸｹｺ", "\xff\xfe bytes"},
        {"first line\nsecond", "tab\tbetween", "one line only", "x"},
    };
    std::vector<std::vector<std::string>> rows = {{"s/n", "D/F", "1st", "2nd", "3rd", "4th", "5th"}};
    std::size_t longest = 0;
    for (const auto& c : columns)
        longest = std::max(longest, c.size());
    // Many texts of nearly one width behind the misleading ones.
    for (std::size_t i = 0; i < longest + 200; ++i) {
        std::vector<std::string> row = {std::to_string(i + 1), "F"};
        for (std::size_t k = 0; k < columns.size(); ++k)
            row.push_back(i < columns[k].size()
                              ? columns[k][i]
                              : "name_" + std::to_string(i % 97) + "_v" + std::to_string(i % 13));
        rows.push_back(std::move(row));
    }
    Transfer t(rows);
    t.context.options.columnPos = 0;
    t.context.options.dateLine = false;
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    std::vector<int> fitted;
    for (int c = 0; c < 7; ++c)
        fitted.push_back(doc.columnWidth(c));
    doc.fitColumns(0, 6);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(fitted[std::size_t(c)], doc.columnWidth(c)) << "column " << c;
}

// The work sheet takes one round of texts after another, each written in one call or, when large,
// imported: what a round of more rows left must never widen the column of the next.
TEST(CalcTransfer, ARoundOfWidthsIsNotWidenedByWhatTheRoundBeforeLeft) {
    Transfer t(branchExample());
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    // Equally wide texts, all given to the office: two of them, then more than one call takes.
    std::vector<std::string> many;
    for (int i = 0; i < 30000; ++i)
        many.push_back("a wide text numbered " + std::to_string(100000 + i));
    const std::vector<std::vector<std::string>> before = {{"a wide text one", "a wide text two"}, many};
    int column = 10;
    for (const auto& texts : before) {
        doc.fitColumnsTo(column, widthTextsOf({texts}), false);
        doc.fitColumnsTo(column + 1, widthTextsOf({{"ab"}}), false);
        const int fitted = doc.columnWidth(column + 1);
        doc.setCellText(column + 1, 0, "ab");
        doc.fitColumns(column + 1, column + 1);
        EXPECT_EQ(fitted, doc.columnWidth(column + 1)) << texts.size() << " texts before";
        EXPECT_GT(doc.columnWidth(column), fitted);
        column += 2;
    }
    doc.dropWorkSheet();
}

// A document only to be stored is loaded from the whole table through the office's text import, in one
// pass: it comes out as the one filled block by block, with its texts, cell types, widths and lines,
// also when the import file was written while the office started.
TEST(CalcTransfer, AStoredDocumentLoadedFromTheWholeTableIsTheOneFilledBlockByBlock) {
    auto rows = bendingTexts();
    for (const auto& row : widthTable())
        if (row[0] != "s/n")
            rows.push_back({std::to_string(rows.size()), row[1], row[2], row[3] + row[4]});
    rows.push_back({std::to_string(rows.size()), "F", "007", "1e3"});
    for (int b : {0, 2}) {
        auto options = [&](Transfer& t) {
            t.context.options.columnPos = b;
            t.context.options.rowPos = 3;
            t.context.options.titleOn = true;
            t.context.options.titleRow = 1;
            t.context.searchRoot = "/the root";
        };
        const FilledAndStored r = filledAndStored(rows, options, b > 0);
        EXPECT_EQ(r.detail, "") << "the office refused the load: the blocks stood in";
        EXPECT_EQ(r.writtenEarly, b > 0);
        const std::string& xml = r.stored;
        EXPECT_EQ(xml, r.filled) << "column " << b;
        EXPECT_NE(xml.find("<text:p>007</text:p>"), std::string::npos);
        EXPECT_EQ(xml.find("office:value-type=\"float\""), std::string::npos) << "every cell is text";
        EXPECT_EQ(xml.find("table.csv"), std::string::npos);
        EXPECT_EQ(xml.find("number:text-style"), std::string::npos);
    }
}

// A file where the import folder belongs, in the temporary folder of every office of this program, for
// as long as it lives.
struct ImportFolderBlocked {
    std::vector<std::filesystem::path> paths;
    ImportFolderBlocked() {
        for (const auto& office : std::filesystem::directory_iterator(workFolder().path("office")))
            if (std::filesystem::is_directory(office.path() / "tmp")) {
                paths.push_back(office.path() / "tmp" / "import");
                std::filesystem::remove_all(paths.back());
                std::fclose(std::fopen(paths.back().c_str(), "w"));
            }
    }
    ~ImportFolderBlocked() {
        for (const auto& p : paths)
            std::filesystem::remove(p);
    }
};

TEST(CalcTransfer, WithoutAPlaceForTheImportFileTheCellsAreWrittenOneBlockAtATime) {
    // The office and its folder are there before the file is put in their way, also when this test
    // runs alone.
    Transfer first(branchExample());
    ASSERT_EQ(first.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    ImportFolderBlocked blocked;
    ASSERT_FALSE(blocked.paths.empty());
    Transfer t(widthTable());
    t.context.options.columnPos = 1;
    t.context.options.dateLine = false;
    auto outcome = t.run();
    ASSERT_EQ(outcome, TransferOutcome::Completed) << sharedBackend().lastDetail();
    EXPECT_TRUE(t.observer.messages.empty());
    CalcDocument& doc = *sharedBackend().document();
    EXPECT_EQ(doc.sheetCount(), 1);
    EXPECT_EQ(doc.cellText(5, 151), "the one long name of the whole table.txt");
    EXPECT_EQ(doc.cellText(1, 301), "300");
    EXPECT_TRUE(doc.cellIsText(1, 301));
    std::vector<int> fitted;
    for (int c = 1; c <= 5; ++c)
        fitted.push_back(doc.columnWidth(c));
    doc.fitColumns(1, 5);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(fitted[std::size_t(c - 1)], doc.columnWidth(c)) << "column " << c;
}

TEST(CalcTransfer, WithoutAPlaceForTheDocumentFileSplitSheetsAreWrittenThroughCalls) {
    // The office and its folder are there before the file is put in their way.
    Transfer first(branchExample());
    ASSERT_EQ(first.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    ImportFolderBlocked blocked;
    ASSERT_FALSE(blocked.paths.empty());
    Transfer t(branchExample());
    t.context.options.splitSheets = true;
    t.context.options.splitPos = 1;
    t.context.searchRoot = "/Archive";
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    EXPECT_TRUE(t.observer.messages.empty());
    CalcDocument& doc = *sharedBackend().document();
    ASSERT_EQ(doc.sheetCount(), 2);
    doc.useSheet(1);
    EXPECT_EQ(doc.cellText(2, 2), "Archive");
}

// A root directly under "/": "/" is its own folder, so only the level columns may stop the walk. The Excel
// writer's test of the same name links the same cells.
TEST(CalcTransfer, RootLinkUnderTheFileSystemRootStaysInsideTheTable) {
    Transfer t({{"s/n", "D/F", "1st", "2nd", "3rd"}, {"1", "F", "/", "Archive", "x.txt"}},
               {"/Archive/x.txt"});
    auto& o = t.context.options;
    o.columnPos = 4; // the table starts in column E
    o.rowPos = 0;
    o.dateLine = false;
    o.hyperlinks = true;
    o.rootLink = true;
    t.context.searchRoot = "/Archive";
    t.context.pathField = "/Archive";
    t.context.parentField = "/";
    ASSERT_EQ(t.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    CalcDocument& doc = *sharedBackend().document();
    std::vector<std::string> linked;
    for (int col = 0; col <= 9; ++col)
        if (auto url = doc.urlField(col, 1).first; !url.empty())
            linked.push_back(std::string(1, char('A' + col)) + "2 link=" + url);
    EXPECT_EQ(linked, (std::vector<std::string>{"G2 link=file:///", "H2 link=file:///Archive",
                                                "I2 link=file:///Archive/x.txt"}));
}

TEST(CalcTransfer, OtherProductsGetFormulasWhoseQuotesCannotEscape) {
    CalcBackend backend(playing("Some Office"));
    std::string evil = "x\");WEBSERVICE(\"http://example.invalid";
    Transfer t({{"s/n", "D/F", "1st", "2nd", "3rd"},
                {"1", "D", "/", "Archive", "Invoices"},
                {"2", "F", "/", "Archive", "a\"b.txt"},
                {"3", "F", "/", "Archive", evil}},
               {"/Archive/Invoices", "/Archive/a\"b.txt", "/Archive/" + evil});
    auto& o = t.context.options;
    o.columnPos = 0;
    o.hyperlinks = true;
    o.rootLink = true;
    t.context.searchRoot = "/Archive";
    t.context.pathField = "/Archive";
    t.context.parentField = "/";
    auto outcome = t.run(backend);
    ASSERT_EQ(outcome, TransferOutcome::Completed) << backend.lastDetail();
    CalcDocument& doc = *backend.document();
    EXPECT_EQ(doc.cellFormula(4, 2), "=HYPERLINK(\"file:///Archive/Invoices\";\"Invoices\")");
    EXPECT_EQ(doc.cellFormula(4, 3), "=HYPERLINK(\"file:///Archive/a\"\"b.txt\";\"a\"\"b.txt\")");
    EXPECT_EQ(doc.cellText(4, 3), "a\"b.txt");
    EXPECT_EQ(doc.cellText(4, 4), evil) << "the name stayed one string";
    EXPECT_EQ(doc.cellFormula(4, 4), hyperlinkFormula("/Archive/" + evil, evil));
    // The root walk stops before the drive column on these products.
    EXPECT_EQ(doc.cellFormula(3, 2), "=HYPERLINK(\"file:///Archive\";\"Archive\")");
    EXPECT_TRUE(doc.cellIsText(2, 2));
    EXPECT_EQ(doc.charLook(3, 2).color, kLinkColor);
}

TEST(CalcTransfer, OpenOfficeRefusesRelativeLinksBeforeAnyDocument) {
    CalcBackend backend(playing("Apache OpenOffice"));
    Transfer t({{"s/n", "D/F", "1st"}, {"1", "F", "a"}}, {"./a"});
    t.context.options.hyperlinks = true;
    t.context.options.relativeLinks = true;
    auto outcome = t.run(backend);
    EXPECT_EQ(outcome, TransferOutcome::OpenFailed);
    EXPECT_TRUE(backend.refusedRelativeLinks());
    EXPECT_FALSE(backend.connected());
    ASSERT_EQ(t.observer.messages.size(), 1u);
    EXPECT_EQ(t.observer.messages[0], kRelativeLinksRefusedText);
}

std::vector<std::vector<std::string>> bigTable(int rows) {
    std::vector<std::vector<std::string>> t{{"s/n", "D/F", "1st", "2nd"}};
    for (int i = 1; i <= rows; ++i)
        t.push_back({std::to_string(i), "F", "/", "f" + std::to_string(i)});
    return t;
}

// A table whose entry text of the second data row changes once the links are asked for: the cell then
// differs from its grid text, which the link check must see.
struct ShiftingTable final : transfer::TransferTable {
    const transfer::TransferTable& inner;
    mutable bool linking = false;
    explicit ShiftingTable(const transfer::TransferTable& t) : inner(t) {}
    std::size_t rowCount() const override { return inner.rowCount(); }
    std::size_t columnCount() const override { return inner.columnCount(); }
    std::string_view cell(std::size_t column, std::size_t row) const override {
        return linking && column == 5 && row == 2 ? "changed" : inner.cell(column, row);
    }
    std::size_t linkCount() const override { return inner.linkCount(); }
    std::string_view link(std::size_t row) const override {
        linking = true;
        return inner.link(row);
    }
};

// Links made in the office (a document filled where the user watches it) go on cells already written:
// each is checked against its grid text first.
TEST(CalcTransfer, ALinkedCellThatDiffersFromItsGridTextEndsTheTransfer) {
    CalcBackendOptions options;
    options.launch.workRoot = workFolder().path("office");
    options.wholeFile = false;
    CalcBackend backend(options);
    Transfer t(branchExample(), {"/Archive/Invoices", "/Archive/Invoices/2023.csv", "/Archive/readme.txt"});
    ShiftingTable shifting(t.table);
    t.context.table = &shifting;
    t.context.options.hyperlinks = true;
    t.context.options.linkScope = LinkScope::All;
    EXPECT_EQ(t.run(backend), TransferOutcome::WriterFailed);
    ASSERT_EQ(t.observer.messages.size(), 2u);
    EXPECT_EQ(t.observer.messages[0], "リンク処理ができません");
    EXPECT_EQ(t.observer.messages[1], "2023.csv / changed");
    EXPECT_FALSE(backend.connected());
}

TEST(CalcTransfer, StopDuringTheTransferEndsTheOfficeAndTheNextTransferWorks) {
    Transfer t(bigTable(3000));
    int seen = 0;
    t.observer.onPoint = [&](std::size_t, std::size_t) { return ++seen == 3; };
    EXPECT_EQ(t.run(), TransferOutcome::WriterFailed);
    EXPECT_EQ(seen, 3);
    EXPECT_FALSE(sharedBackend().connected());
    EXPECT_TRUE(t.observer.messages.empty());

    Transfer again({{"s/n", "D/F", "1st"}, {"1", "F", "a"}});
    again.context.searchRoot = "/";
    ASSERT_EQ(again.run(), TransferOutcome::Completed) << sharedBackend().lastDetail();
    EXPECT_EQ(sharedBackend().document()->cellText(3, 2), "a");
}

TEST(CalcTransfer, AnOfficeKilledDuringTheTransferIsReported) {
    // Without split sheets the office takes the cells as they come; with them it takes one file at the
    // end, which it is then no longer there to load.
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split sheets" : "one sheet");
        Transfer t(bigTable(3000));
        t.context.options.splitSheets = split;
        t.context.options.splitPos = 0;
        int seen = 0;
        t.observer.onPoint = [&](std::size_t, std::size_t) {
            if (++seen == 2)
                sharedBackend().connection().process()->kill();
            return false;
        };
        EXPECT_EQ(t.run(), split ? TransferOutcome::FinishFailed : TransferOutcome::WriterFailed);
        EXPECT_FALSE(sharedBackend().connected());
        ASSERT_EQ(t.observer.messages.size(), 1u);
        EXPECT_EQ(t.observer.messages[0], kOfficeGoneText);
        for (const auto& office : std::filesystem::directory_iterator(workFolder().path("office")))
            EXPECT_FALSE(std::filesystem::exists(office.path() / "tmp" / "import" / "document.ods"));
    }
}

} // namespace
} // namespace darvick::calc::test
