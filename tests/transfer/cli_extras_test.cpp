// darvick-cli with the navigation aids on a real tree: the workbook read by openpyxl and converted by
// LibreOffice, and the extra columns of the CSV.

#include "support/temp_tree.h"
#include "support/xlsx_dump.h"
#include "transfer/sheet_layout.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

using darvick::test::extrasDump;
using darvick::test::readFile;
using darvick::test::TempTree;

namespace {

// The status is -1 when the command did not exit normally, such as when it was killed by a signal.
struct Result {
    int status;
    std::string out, err;
};

// The command runs through the shell with stdout and stderr sent to files in a temporary tree,
// which are read back before that tree is removed on return.
Result sh(const std::string& cmd) {
    TempTree io;
    int st = std::system((cmd + " >" + io.path("out") + " 2>" + io.path("err")).c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, readFile(io.path("out")), readFile(io.path("err"))};
}

// Single quotes make the shell take a path with spaces as one word.
std::string q(const std::string& s) {
    return "'" + s + "'";
}

// The example tree: Archive/Invoices/2023.csv (5000 bytes) and Archive/readme.txt (3000 bytes), every
// entry modified at 2024-03-05 09:07:02 local time.
struct Example {
    TempTree t;
    std::size_t rootLevels = 1; // levels of the Archive path
    Example() {
        t.file("Archive/Invoices/2023.csv", std::string(5000, 'a'));
        t.file("Archive/readme.txt", std::string(3000, 'b'));
        // struct tm counts years from 1900 and months from 0, so 124 and 2 mean 2024 and March;
        // tm_isdst -1 lets mktime decide whether daylight saving applies.
        struct tm local {};
        local.tm_year = 124;
        local.tm_mon = 2;
        local.tm_mday = 5;
        local.tm_hour = 9;
        local.tm_min = 7;
        local.tm_sec = 2;
        local.tm_isdst = -1;
        const time_t when = mktime(&local);
        // The Invoices folder is stamped too, because its row also shows a modified time.
        for (const char* p : {"Archive/Invoices/2023.csv", "Archive/readme.txt", "Archive/Invoices"}) {
            struct timeval tv[2] = {{when, 0}, {when, 0}};
            // The two timevals set the access time and the modification time.
            utimes(t.path(p).c_str(), tv);
        }
        // Each slash adds one level: a root of /tmp/x/Archive gives 1 + 3 = 4.
        for (char c : t.path("Archive"))
            rootLevels += c == '/';
    }
    std::string root() const { return t.path("Archive"); }
};

} // namespace

TEST(CliExtras, WorkedExampleReadsBackInOpenpyxl) {
    Example ex;
    const std::string book = ex.t.path("book.xlsx");
    Result r =
        sh(std::string(DARVICK_CLI) + " sheet --quiet " + q(ex.root()) +
           " --what both --layout branch --outline --freeze --filter --columns size,modified,type,files -o " +
           q(book));
    ASSERT_EQ(r.status, 0) << r.err;
    // The table at B2: s/n, D/F, the root's levels and two more; the extra columns follow.
    const std::size_t size = 1 + 2 + ex.rootLevels + 2 + 1; // 1-based column of サイズ
    auto col = [&](std::size_t k) { return darvick::transfer::colLetters(size + k); };
    // Row 2 holds the headers and rows 3 to 5 hold Invoices, 2023.csv and readme.txt, so the
    // filter ends at row 5. The folder row shows its content's 5000 bytes and one file, and has no
    // type.
    const std::string want = "freeze D3\n"
                             "filter B2:" +
                             col(3) +
                             "5\n"
                             "summaryBelow False\n"
                             "level 4 1 open\n" +
                             col(0) + "2 s サイズ @\n" + col(1) + "2 s 更新日時 @\n" + col(2) +
                             "2 s 種類 @\n" + col(3) + "2 s ファイル数 @\n" + col(0) + "3 n 5000 #,##0\n" +
                             col(1) + "3 d 2024-03-05T09:07:02 yyyy/mm/dd h:mm:ss\n" + col(3) +
                             "3 n 1 General\n" + col(0) + "4 n 5000 #,##0\n" + col(1) +
                             "4 d 2024-03-05T09:07:02 yyyy/mm/dd h:mm:ss\n" + col(2) + "4 s csv @\n" +
                             col(0) + "5 n 3000 #,##0\n" + col(1) +
                             "5 d 2024-03-05T09:07:02 yyyy/mm/dd h:mm:ss\n" + col(2) + "5 s txt @\n";
    std::string dump = extrasDump(book, col(0).c_str());
    // The dump's first line is skipped before comparing.
    EXPECT_EQ(dump.substr(dump.find('\n') + 1), want);
}

TEST(CliExtras, LibreOfficeKeepsTheRowGroups) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    Example ex;
    const std::string book = ex.t.path("book.xlsx");
    Result r = sh(std::string(DARVICK_CLI) + " sheet --quiet " + q(ex.root()) + " --what both --outline -o " +
                  q(book));
    ASSERT_EQ(r.status, 0) << r.err;
    TempTree profile;
    // A fresh profile in a temporary folder keeps the conversion away from the user's own office
    // profile.
    Result c = sh("soffice -env:UserInstallation=file://" + profile.path() +
                  " --headless --convert-to fods --outdir " + q(ex.t.path()) + " " + q(book));
    ASSERT_EQ(c.status, 0) << c.err;
    std::string fods = readFile(ex.t.path("book.fods"));
    ASSERT_FALSE(fods.empty()) << c.out << c.err;
    // One group, holding the row of 2023.csv.
    std::size_t group = fods.find("<table:table-row-group");
    ASSERT_NE(group, std::string::npos);
    std::size_t end = fods.find("</table:table-row-group>", group);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(fods.substr(group, end - group).find("2023.csv"), std::string::npos);
    // No second row group may start after the first.
    EXPECT_EQ(fods.find("<table:table-row-group", group + 1), std::string::npos);
}

TEST(CliExtras, GridCsvTakesTheColumnsInTheGivenOrder) {
    Example ex;
    Result r = sh(std::string(DARVICK_CLI) + " grid --quiet " + q(ex.root()) +
                  " --what both --columns files,type,size,modified");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    // A trailing piece without a newline is not taken as a line; the output must be a header plus
    // three rows.
    for (std::size_t p = 0, n; (n = r.out.find('\n', p)) != std::string::npos; p = n + 1)
        lines.push_back(r.out.substr(p, n - p));
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // The lambda steps back over the given number of commas from the end and returns the last
    // fields, which must themselves hold no commas.
    auto tail = [](const std::string& line, int fields) {
        std::size_t p = line.size();
        for (int i = 0; i < fields; ++i)
            p = line.rfind(',', p - 1);
        return line.substr(p + 1);
    };
    EXPECT_EQ(tail(lines[0], 4), "\"ファイル数\",\"種類\",\"サイズ\",\"更新日時\"");
    // The CSV shows the modified time as 2024/03/05 9:07:02, unlike the workbook's ISO value.
    EXPECT_EQ(tail(lines[1], 4), "1,,5000,2024/03/05 9:07:02");
    EXPECT_EQ(tail(lines[2], 4), ",csv,5000,2024/03/05 9:07:02");
    EXPECT_EQ(tail(lines[3], 4), ",txt,3000,2024/03/05 9:07:02");

    Result bad = sh(std::string(DARVICK_CLI) + " grid --quiet " + q(ex.root()) + " --columns size,colour");
    // An unknown column name is rejected with exit status 2.
    EXPECT_EQ(bad.status, 2);
}

TEST(CliExtras, WithoutTheOptionsTheWorkbookIsUnchanged) {
    Example ex;
    const std::string plain = ex.t.path("plain.xlsx"), off = ex.t.path("off.xlsx");
    Result a =
        sh(std::string(DARVICK_CLI) + " sheet --quiet " + q(ex.root()) + " --what both -o " + q(plain));
    ASSERT_EQ(a.status, 0) << a.err;
    Result b = sh(std::string(DARVICK_CLI) + " sheet --quiet " + q(ex.root()) +
                  " --what both --columns '' -o " + q(off));
    ASSERT_EQ(b.status, 0) << b.err;
    Result da = sh(std::string(DARVICK_PYTHON) + " " + XLSX_DUMP + " " + q(plain));
    Result db = sh(std::string(DARVICK_PYTHON) + " " + XLSX_DUMP + " " + q(off));
    EXPECT_EQ(da.out, db.out);
    // Without the options, no outline level is expected in the extras dump.
    EXPECT_EQ(extrasDump(plain, "A").find("level"), std::string::npos);
}
