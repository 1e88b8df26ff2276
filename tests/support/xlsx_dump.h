#pragma once
// A workbook as openpyxl (the independent reader) prints it through tests/transfer/xlsx_dump.py; the
// test target defines DARVICK_PYTHON (the system interpreter, which has openpyxl) and XLSX_DUMP.

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace darvick::test {

// mode is passed to the script before the file ("" for the plain dump). A failing reader fails the test.
inline std::string xlsxDump(const std::string& file, const char* mode = "") {
    std::string cmd = std::string(DARVICK_PYTHON) + " " + XLSX_DUMP + " " + mode + " '" + file + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

} // namespace darvick::test
