// Whole transfers into .xlsx files, read back by openpyxl (an independent reader).

#include "platform/date_time.h"
#include "platform/path_rules.h"
#include "support/temp_tree.h"
#include "transfer/driver.h"
#include "transfer/excel/excel_backend.h"
#include "transfer/sheet_layout.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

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

std::string dumpXlsx(const std::string& file, bool widths = false) {
    std::string cmd = std::string(DARVICK_PYTHON) + " " + XLSX_DUMP + " '" + file + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    if (widths)
        return out;
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("width ", 0) != 0)
            kept += line + "\n";
    return maskDate(kept);
}

Outcome transfer(const TempTree& dir, const TransferTable& table, const TransferOptions& o,
                 const std::string& root = "/data/Archive", std::size_t stopAt = 0, bool cancel = false) {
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
    excel::ExcelHooks hooks;
    hooks.chooseFile = [&](const std::string& name, const std::string& folder) -> std::optional<std::string> {
        run.asked = true;
        EXPECT_EQ(name, cleanSheetName(root) + ".xlsx");
        EXPECT_EQ(folder, o.relativeLinks ? darvick::paths::parentField(root) : "/data-folder");
        if (cancel)
            return std::nullopt;
        return run.file;
    };
    hooks.dataFolder = "/data-folder";
    excel::ExcelBackend backend(std::move(hooks));
    run.outcome = runTransfer(backend, ctx);
    if (std::filesystem::exists(run.file))
        run.dump = dumpXlsx(run.file);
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
