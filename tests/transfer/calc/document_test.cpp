// The document layer against the real office.
#include "transfer/calc/calc_connection.h"
#include "transfer/calc/calc_document.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace darvick::calc {
namespace {

// The office is started and the document created before any check; a failure to open ends the test
// there.
TEST(CalcDocumentLayer, Smoke) {
    test::TempTree t;
    OfficeLaunch l;
    l.workRoot = t.path("office");
    CalcConnection c(l);
    c.open();
    auto doc = c.newDocument(true);
    EXPECT_EQ(doc->sheetCount(), 1);
    // Each row is written from column 1, row 1 across the columns. So "=1+1" lands at column 3 (1
    // plus its index 2), and the test expects it kept as text rather than evaluated. The empty
    // string is expected to leave column 2 of row 1 without a cell.
    doc->writeTexts(1, 1, {{"s/n", "", "=1+1"}, {"1", "D", "123"}});
    EXPECT_EQ(doc->cellText(1, 1), "s/n");
    EXPECT_TRUE(doc->cellIsText(1, 2));
    EXPECT_TRUE(doc->cellIsText(3, 1));
    EXPECT_EQ(doc->cellText(3, 1), "=1+1");
    EXPECT_FALSE(doc->cellIsText(2, 1)) << "empty text made a cell";
    // The field replaces the plain "123" at column 3, row 2, and its shown text still reads back
    // through cellText.
    doc->setUrlField(3, 2, "file:///tmp/a%20b", "123");
    EXPECT_EQ(doc->cellText(3, 2), "123");
    auto [url, text] = doc->urlField(3, 2);
    EXPECT_EQ(url, "file:///tmp/a%20b");
    EXPECT_EQ(text, "123");
    doc->setFrame({1, 1, 3, 2}, 0, 20);
    doc->setInnerLines({1, 1, 3, 2}, 0, 10);
    auto b = doc->borders({1, 1, 3, 2});
    // The borders and the two sheet names below are only printed for inspection, not asserted.
    std::cerr << b.top << " " << b.left << " " << b.horizontal << " " << b.vertical << "\n";
    doc->insertSheet("Sheet2", 1);
    doc->useSheet(1);
    doc->activateCurrentSheet();
    doc->setSheetName("a|b");
    std::cerr << "name " << doc->sheetName() << "\n";
    doc->setSheetName("x[y]");
    std::cerr << "name " << doc->sheetName() << "\n";
    doc->fitColumns(0, 3);
    doc->storeAsOds(t.path("out.ods"));
    EXPECT_TRUE(std::filesystem::exists(t.path("out.ods")));
}

} // namespace
} // namespace darvick::calc
