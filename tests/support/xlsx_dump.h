#pragma once
// A workbook as openpyxl (the independent reader) prints it through tests/transfer/xlsx_dump.py (and
// xlsx_extras.py); the test target defines DARVICK_PYTHON (the system interpreter, which has openpyxl),
// XLSX_DUMP and, where it reads extra columns, XLSX_EXTRAS.

#include "support/command_output.h"

#include <gtest/gtest.h>
#include <string>

namespace darvick::test {

// mode is passed to the script before the file ("" for the plain dump). A failing reader fails the test.
inline std::string xlsxDump(const std::string& file, const char* mode = "") {
    const CommandOutput r =
        commandOutput(std::string(DARVICK_PYTHON) + " " + XLSX_DUMP + " " + mode + " '" + file + "' 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    return r.text;
}

#ifdef XLSX_EXTRAS
// The extra columns' view of a workbook: cells from firstColumn on, with their types and formats, and
// each sheet's freeze, filter and outline. A failing reader fails the test.
inline std::string extrasDump(const std::string& file, const char* firstColumn) {
    const CommandOutput r = commandOutput(std::string(DARVICK_PYTHON) + " " + XLSX_EXTRAS + " '" + file +
                                          "' " + firstColumn + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    return r.text;
}
#endif

} // namespace darvick::test
