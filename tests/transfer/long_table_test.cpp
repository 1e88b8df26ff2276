// A table longer than one sheet, from a real tree of more than 1,048,576 files: it goes on on a second
// sheet with the header repeated, and every row is written exactly once.

#include "support/temp_tree.h"
#include "transfer/sheet_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using darvick::test::readFile;
using darvick::test::TempTree;

namespace {

// Reads both sheets as XML text (no spreadsheet reader takes a million rows in reasonable time) and
// prints the sheet names, each sheet's header row number and text, its number of data rows, and
// whether the row numbers run 1, 2, ... across the sheets without a gap or a repeat.
const char* kCheck = R"PY(
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
wb = z.read("xl/workbook.xml").decode()
print("names", "|".join(re.findall(r'<sheet name="([^"]*)"', wb)))
expected = 1
ok = True
for i in range(1, len(re.findall(r"<sheet ", wb)) + 1):
    xml = z.read("xl/worksheets/sheet%d.xml" % i).decode()
    header = re.search(r'<c r="B(\d+)"[^>]*t="inlineStr"><is><t>([^<]*)</t>', xml)
    rows = 0
    for m in re.finditer(r'<c r="B(\d+)"[^>]*><v>(\d+)</v>', xml):
        rows += 1
        if int(m.group(2)) != expected:
            ok = False
        expected += 1
    print("sheet", i, "header", header.group(1), header.group(2), "rows", rows)
print("numbers", "consecutive" if ok else "broken", expected - 1)
)PY";

} // namespace

TEST(LongTable, ContinuesOnASecondSheet) {
    TempTree t;
    constexpr int kFolders = 1050, kFiles = 1000; // 1,050,000 files
    const std::string root = t.folder("Many");
    for (int d = 0; d < kFolders; ++d) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "d%04d", d);
        const std::string dir = root + "/" + folder;
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dfd, 0);
        for (int f = 0; f < kFiles; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d", f);
            int fd = ::openat(dfd, name, O_CREAT | O_WRONLY | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        ::close(dfd);
    }
    const std::string book = t.path("many.xlsx");
    int st =
        std::system((std::string(DARVICK_CLI) + " sheet --quiet '" + root + "' -o '" + book + "'").c_str());
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

    const std::string script = t.file("check.py", kCheck);
    const std::string out = t.path("check.txt");
    st = std::system(
        (std::string(DARVICK_PYTHON) + " '" + script + "' '" + book + "' >'" + out + "'").c_str());
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    // The table starts at B2 with the date line under it: 1,048,573 data rows fit the first sheet.
    const std::string name = darvick::transfer::cleanSheetName(root);
    EXPECT_EQ(readFile(out), "names " + name + "|" + darvick::transfer::partSheetName(name, 2) + "\n" +
                                 "sheet 1 header 2 s/n rows 1048573\n"
                                 "sheet 2 header 2 s/n rows 1427\n"
                                 "numbers consecutive 1050000\n");
}
