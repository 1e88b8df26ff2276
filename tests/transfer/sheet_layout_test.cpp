// The transfer's layout computations, without any spreadsheet.

#include "settings/app_settings.h"
#include "transfer/backend_kind.h"
#include "transfer/sheet_layout.h"
#include "transfer/transfer_options.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace darvick::transfer;

namespace {

// The worked example of a search under /data/Archive in the three layouts: a folder, a file in it,
// and a file beside it.
VectorTable workedExample(const std::string& layout) {
    std::vector<std::vector<std::string>> rows{{"s/n", "D/F", "1st", "2nd", "3rd", "4th"}};
    if (layout == "all") {
        rows.push_back({"1", "D", "/", "Archive", "Invoices", ""});
        rows.push_back({"2", "F", "/", "Archive", "Invoices", "2023.csv"});
        rows.push_back({"3", "F", "/", "Archive", "readme.txt", ""});
    } else if (layout == "tree") {
        rows.push_back({"1", "D", "/", "Archive", "Invoices", ""});
        rows.push_back({"2", "F", "", "", "", "2023.csv"});
        rows.push_back({"3", "F", "", "", "readme.txt", ""});
    } else {
        rows.push_back({"1", "D", "/", "Archive", "Invoices", ""});
        rows.push_back({"2", "F", "", "", "└──", "2023.csv"});
        rows.push_back({"3", "F", "", "└─", "readme.txt", ""});
    }
    return VectorTable(rows);
}

std::string describe(const std::vector<SplitGroup>& groups) {
    std::string s;
    for (const auto& g : groups)
        s += g.rawName + "[" + std::to_string(g.m) + "," + std::to_string(g.e) + ")#" + std::to_string(g.n) +
             " ";
    return s;
}

} // namespace

TEST(CleanSheetName, ReplacementsInOrderAndLength) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/a[1]/b?c'd", "|home|a(1)|b_cd"},
        {"C:\\Work\\a[1]/b?c'd", "C|Work|a(1)|b_cd"},
        {"x*y:z", "x_yz"},
        {"/", "|"},
        {"''", ""},
        // 31 characters stay, 32 become 30 and an ellipsis.
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(32, 'a'), std::string(30, 'a') + "…"},
        // Characters, not bytes: 31 kana stay whole.
        {[] {
             std::string s;
             for (int i = 0; i < 31; ++i)
                 s += "あ";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 31; ++i)
                 s += "あ";
             return s;
         }()},
        // A character beyond the basic plane counts twice, as the application counts it.
        {std::string(29, 'a') + "😀b", std::string(29, 'a') + "…"},
        // Invalid bytes become replacement characters: a sheet name must be text.
        {"ab\xff", "ab\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(cleanSheetName(in), out) << in;
    EXPECT_EQ(sheetNameLength(cleanSheetName(std::string(40, 'x'))), 31u);
}

TEST(CleanSheetName, FallbackNames) {
    std::string shortened = cleanSheetName(std::string(40, 'q'));
    EXPECT_EQ(fallbackSheetName(shortened, 123), std::string(27, 'q') + "_123");
    EXPECT_EQ(sheetNameLength(fallbackSheetName(shortened, 123)), 31u);
    EXPECT_EQ(fallbackSheetName("src", 1), "src_1");
    EXPECT_EQ(fallbackSheetName("src", 45678), "src_45678");
    EXPECT_EQ(fallbackSheetName(std::string(31, 'z'), 7), std::string(29, 'z') + "_7");
}

TEST(ColLetters, Table) {
    const std::pair<std::size_t, const char*> cases[] = {{1, "A"},    {26, "Z"},   {27, "AA"},
                                                         {52, "AZ"},  {53, "BA"},  {256, "IV"},
                                                         {257, "IW"}, {676, "YZ"}, {677, "XXX"}};
    for (auto [n, letters] : cases)
        EXPECT_EQ(colLetters(n), letters) << n;
}

TEST(SplitGroups, WorkedExampleAtSecondLevel) {
    // Split at "2nd" (p = 1, l = 3): one group Archive over rows 1..3 in every layout.
    for (const char* layout : {"all", "tree", "branch"}) {
        VectorTable t = workedExample(layout);
        EXPECT_EQ(describe(splitGroups(t, 3)), "Archive[1,4)#1 ") << layout;
    }
    // At "3rd" (l = 4) in the all-data layout: Invoices (the folder and its file), then readme.txt alone
    // at the split level adds nothing.
    EXPECT_EQ(describe(splitGroups(workedExample("all"), 4)), "Invoices[1,3)#1 ");
}

TEST(SplitGroups, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> rows;
        std::size_t l;
        std::string groups;
    };
    const std::vector<std::string> header{"s/n", "D/F", "1st", "2nd", "3rd", "4th"};
    const Case cases[] = {
        {"two folders, each with files; the second group's number is its first row",
         {header,
          {"1", "F", "/", "a", "x1", ""},
          {"2", "F", "/", "a", "x2", ""},
          {"3", "F", "/", "b", "y1", ""},
          {"4", "F", "/", "b", "y2", ""}},
         3,
         "a[1,3)#1 b[3,5)#3 "},
        {"a file at the split level neither starts a group nor counts into one",
         {header,
          {"1", "F", "/", "a", "x1", ""},
          {"2", "F", "/", "f.txt", "", ""},
          {"3", "F", "/", "b", "y1", ""}},
         3,
         "a[1,2)#1 b[3,4)#3 "},
        {"adjacent folders of the same name under different parents share one group",
         {header,
          {"1", "F", "/", "p", "src", "f1"},
          {"2", "F", "/", "q", "src", "f2"},
          {"3", "F", "/", "q", "t", "f3"}},
         4,
         "src[1,3)#1 t[3,4)#3 "},
        {"an empty split column in every row gives no group",
         {header, {"1", "F", "/", "a", "", ""}, {"2", "F", "/", "b", "", ""}},
         4,
         ""},
        {"a folder row without deeper entries is still a group of its own row",
         {header, {"1", "D", "/", "a", "", ""}, {"2", "D", "/", "b", "", ""}},
         3,
         "a[1,2)#1 b[2,3)#2 "},
    };
    for (const auto& c : cases) {
        VectorTable t(c.rows);
        EXPECT_EQ(describe(splitGroups(t, c.l)), c.groups) << c.what;
    }
}

TEST(SplitGroups, ScanStopsWhenAsked) {
    VectorTable t({{"s/n", "D/F", "1st", "2nd", "3rd"},
                   {"1", "F", "/", "a", "x"},
                   {"2", "F", "/", "b", "y"},
                   {"3", "F", "/", "c", "z"}});
    int seen = 0;
    EXPECT_FALSE(scanSplitGroups(t, 3, [&](const SplitGroup&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

TEST(SplitPosition, LastLevelIsTooLarge) {
    // Columns s/n, D/F, 1st .. 4th: "3rd" (p = 2) is the deepest split, "4th" is refused.
    EXPECT_FALSE(splitPositionTooLarge(2, 6));
    EXPECT_TRUE(splitPositionTooLarge(3, 6));
    EXPECT_TRUE(splitPositionTooLarge(0, 3));
    EXPECT_FALSE(splitPositionTooLarge(0, 4));
}

TEST(Progress, StepsAndPoints) {
    const std::pair<std::size_t, std::size_t> steps[] = {{0, 2},     {499, 2},   {500, 10},
                                                         {1499, 10}, {1500, 20}, {1000000, 10000}};
    for (auto [n, s] : steps)
        EXPECT_EQ(progressStep(n), s) << n;

    struct Case {
        std::size_t steps;
        bool halved;
        std::size_t n, base, total;
        std::size_t points;
        std::size_t lastDone;
    };
    const Case cases[] = {
        // Expanded sheet of 5 data rows: header + 5 rows, points at steps 0, 2, 4 and the last.
        {6, false, 5, 0, 5, 4, 5},
        // With the link pass: 6 + 5 steps, done halved, ending at the total.
        {11, true, 5, 0, 5, 6, 5},
        // 1000 rows: a point every 10th row and the first, 100 + 1.
        {1000, false, 1000, 0, 1000, 101, 1000},
        // A split sheet continues from the rows before its group.
        {3, false, 3, 7, 20, 2, 10},
    };
    for (const auto& c : cases) {
        ProgressCounter p(c.steps, c.halved, progressStep(c.n), c.base, c.total);
        std::size_t points = 0, done = 0;
        for (std::size_t i = 0; i < c.steps; ++i)
            if (p.advance()) {
                ++points;
                done = p.done();
            }
        EXPECT_EQ(points, c.points) << c.steps;
        EXPECT_EQ(done, c.lastDone) << c.steps;
    }
    EXPECT_EQ(progressText(3, 10), "展開データを転送中です (3/10)");
}

TEST(TableFit, RefusedBeforeAnything) {
    TransferOptions o; // B2, date line on
    SheetLimits limits;
    EXPECT_FALSE(tableFitProblem(1048574, 10, o, limits)); // rows 2 .. 1048575, date line in 1048576
    EXPECT_TRUE(tableFitProblem(1048575, 10, o, limits));
    o.dateLine = false;
    EXPECT_FALSE(tableFitProblem(1048575, 10, o, limits));
    EXPECT_FALSE(tableFitProblem(10, 16383, o, limits));
    auto problem = tableFitProblem(10, 16384, o, limits);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("16385 列"), std::string::npos) << *problem;
}

TEST(TransferTexts, RelativeLinkNoteAndFolders) {
    EXPECT_EQ(relativeLinkNote("/data/Archive/"),
              "リンクファイルを読込むために転送結果ファイルを\r\n[Archive]と同じ位置に保存してください");
    EXPECT_EQ(relativeLinkNote("/"),
              "リンクファイルを読込むために転送結果ファイルを\r\n[/]と同じ位置に保存してください");
    EXPECT_EQ(relativeLinkNote(""), "");
    EXPECT_EQ(linkFolderPart("/data/Archive/x.txt"), "/data/Archive");
    EXPECT_EQ(linkFolderPart("/data"), "/");
    EXPECT_EQ(linkFolderPart("x.txt"), "");
    EXPECT_TRUE(sameFolderText("/data/Archive/", "/data/Archive"));
    EXPECT_FALSE(sameFolderText("", ""));
    EXPECT_EQ(dateLineText().rfind("作成日：", 0), 0u);
}

// Each step as "column:folder" with a "*" on the linked ones.
static std::string describeWalk(const std::vector<RootLinkStep>& steps) {
    std::string s;
    for (const auto& step : steps)
        s += std::to_string(step.column) + ":" + step.folder + (step.linked ? "* " : " ");
    return s;
}

TEST(RootLinkWalk, StopsAtTheLevelColumnsTheApplicationAllows) {
    struct Case {
        std::string target;
        std::size_t entry, tableColumn, firstSheetColumn;
        std::string path, parent, steps;
    };
    const Case cases[] = {
        // The worked example's file, its table in column B: both fields' folders are linked.
        {"/data/Archive/Invoices/2023.csv", 5, 1, 3, "/data/Archive", "/data",
         "4:/data/Archive/Invoices 3:/data/Archive* 2:/data* "},
        // A table in column A keeps column C free where the application says so, not otherwise.
        {"/data/Archive/Invoices/2023.csv", 5, 0, 3, "/data/Archive", "/data",
         "4:/data/Archive/Invoices 3:/data/Archive* "},
        {"/data/Archive/Invoices/2023.csv", 5, 0, 2, "/data/Archive", "/data",
         "4:/data/Archive/Invoices 3:/data/Archive* 2:/data* "},
        // "/" is its own folder: the walk must not go on into the row numbers.
        {"/x.txt", 3, 1, 3, "/", "/", "2:/* "},
        {"/x.txt", 2, 1, 3, "/", "/", ""},
        // Relative targets run out of folders; an empty folder is never linked.
        {"./a/b.txt", 5, 1, 3, "", "", "4:./a 3:. 2: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeWalk(
                      rootLinkWalk(c.target, c.entry, c.tableColumn, c.firstSheetColumn, c.path, c.parent)),
                  c.steps)
            << c.target << " entry " << c.entry << " table " << c.tableColumn;
}

TEST(BackendKind, ChosenByTheOutputFilesExtension) {
    EXPECT_EQ(backendKindForPath("out.xlsx"), BackendKind::Excel);
    EXPECT_EQ(backendKindForPath("/tmp/A.XLSX"), BackendKind::Excel);
    EXPECT_EQ(backendKindForPath("book.ods"), BackendKind::Calc);
    EXPECT_EQ(backendKindForPath("page.HTML"), BackendKind::Html);
    EXPECT_EQ(backendKindForPath("page.htm"), BackendKind::Html);
    for (const char* none : {"", "xlsx", "out.xls", "out.xlsx.txt", "ods", "page.html.gz"})
        EXPECT_EQ(backendKindForPath(none), std::nullopt) << none;
    EXPECT_EQ(knownOutputExtensions(), ".xlsx, .ods, .html or .htm");
}

TEST(TransferOptions, FromStoredSettings) {
    darvick::ConditionSettings c;
    c.columnPos = 3;
    c.rowPos = 4;
    c.tableTitle = true;
    c.tRowPos = 2;
    c.outputDate = false;
    c.trnsState = false;
    c.divideSht = true;
    c.dividePos = 5;
    c.hyperLnk = true;
    c.hyperSht = 7; // out of range: the nearest scope
    c.relativePath = true;
    c.relativePathEnbl = false;
    c.originPathLink = true;
    c.outline = true;
    c.autoFilter = true;
    c.extraColumns = "files,size";
    TransferOptions o = transferOptionsFrom(c);
    EXPECT_EQ(std::tuple(o.columnPos, o.rowPos, o.titleOn, o.titleRow, o.dateLine, o.showProgress),
              std::tuple(3, 4, true, 2, false, false));
    EXPECT_EQ(std::tuple(o.splitSheets, o.splitPos, o.hyperlinks, o.linkScope, o.rootLink),
              std::tuple(true, 5, true, LinkScope::All, true));
    EXPECT_EQ(std::tuple(o.relativeLinks, o.relativeLinksEnabled, o.outline, o.freezeHeader, o.autoFilter),
              std::tuple(true, false, true, false, true));
    EXPECT_EQ(o.extraColumns, (std::vector{ExtraColumn::Files, ExtraColumn::Size}));

    // A run started from them: relative links the application refused stay off; a list that does not
    // parse is no extra columns; a table in row 1 leaves no room for a title.
    c.extraColumns = "size,colour";
    c.rowPos = 0;
    TransferOptions start = startingTransferOptions(c);
    EXPECT_FALSE(start.relativeLinks);
    EXPECT_TRUE(start.extraColumns.empty());
    EXPECT_FALSE(start.titleOn);
    EXPECT_EQ(start.titleRow, -1);
}
