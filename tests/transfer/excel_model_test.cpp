// The in-memory workbook: what the writer relies on from the object model it stands in for.

#include "transfer/excel/workbook.h"

#include <gtest/gtest.h>

using namespace darvick::transfer::excel;

TEST(ExcelWorkbook, SheetsByNameAndAdded) {
    Workbook wb;
    ASSERT_EQ(wb.count(), 1u);
    EXPECT_EQ(wb.item("sheet1").name(), "Sheet1");
    EXPECT_THROW(wb.item("Sheet2"), ExcelError);

    Worksheet& s2 = wb.addAfter(wb.item("Sheet1"));
    EXPECT_EQ(s2.name(), "Sheet2");
    wb.item("Sheet1").setName("Sheet3");
    // The next number in use is skipped; the new sheet lands right after the one given.
    Worksheet& s4 = wb.addAfter(wb.item("Sheet3"));
    EXPECT_EQ(s4.name(), "Sheet4");
    EXPECT_EQ(wb.sheet(0).name(), "Sheet3");
    EXPECT_EQ(wb.sheet(1).name(), "Sheet4");
    EXPECT_EQ(wb.sheet(2).name(), "Sheet2");
}

TEST(ExcelWorkbook, NamesTheApplicationRefuses) {
    Workbook wb;
    wb.addAfter(wb.sheet(0)).setName("Taken");
    Worksheet& s = wb.sheet(0);
    const std::pair<std::string, bool> cases[] = {
        {"ok name", true},
        {std::string(31, 'a'), true},
        {std::string(32, 'a'), false},
        {"", false},
        {"   ", false},
        {"a[b", false},
        {"a]b", false},
        {"a:b", false},
        {"a*b", false},
        {"a?b", false},
        {"a/b", false},
        {"a\\b", false},
        {"'ab", false},
        {"ab'", false},
        {"a'b", true},
        {"History", false},
        {"history", false},
        {"TAKEN", false},
        {"a|b,(c)…", true},
        {"ab\xff", false},
    };
    for (const auto& [name, accepted] : cases) {
        if (accepted) {
            EXPECT_NO_THROW(s.setName(name)) << name;
            EXPECT_EQ(s.name(), name);
        } else {
            std::string before = s.name();
            EXPECT_THROW(s.setName(name), ExcelError) << name;
            EXPECT_EQ(s.name(), before);
        }
    }
    // A sheet may take its own name again, in another letter case.
    s.setName("Mine");
    EXPECT_NO_THROW(s.setName("MINE"));
}

TEST(ExcelWorkbook, Value2AndNumberFormats) {
    Workbook wb;
    Worksheet& s = wb.sheet(0);
    s.putValue2(1, 1, "12", NumberFormat::Number);
    EXPECT_TRUE(s.isNumber(1, 1));
    EXPECT_EQ(s.value2(1, 1), "12");
    s.putValue2(1, 2, "0012", NumberFormat::Text);
    EXPECT_FALSE(s.isNumber(1, 2));
    EXPECT_EQ(s.value2(1, 2), "0012");
    // A leading apostrophe is a prefix, not part of the value; text that follows it stays text.
    s.putValue2(2, 1, "''x.txt", NumberFormat::Text);
    EXPECT_EQ(s.value2(2, 1), "'x.txt");
    s.putValue2(2, 2, "'42", NumberFormat::General);
    EXPECT_FALSE(s.isNumber(2, 2));
    EXPECT_EQ(s.value2(2, 2), "42");
    EXPECT_EQ(s.value2(9, 9), "");
    EXPECT_FALSE(s.ignoresNumberAsText(1, 2));
    s.ignoreNumberAsText(1, 2);
    EXPECT_TRUE(s.ignoresNumberAsText(1, 2));

    // Written out of order (a title above a table), then overwritten in place.
    s.putValue2(5, 1, "below", NumberFormat::Text);
    s.putValue2(3, 3, "above", NumberFormat::Text);
    s.putValue2(5, 1, "again", NumberFormat::Text);
    EXPECT_EQ(s.value2(3, 3), "above");
    EXPECT_EQ(s.value2(5, 1), "again");
    EXPECT_THROW(s.putValue2(kMaxRows + 1, 1, "x", NumberFormat::Text), ExcelError);
    EXPECT_THROW(s.putValue2(1, kMaxColumns + 1, "x", NumberFormat::Text), ExcelError);
}

TEST(ExcelWorkbook, HyperlinkLimits) {
    Workbook wb;
    Worksheet& s = wb.sheet(0);
    s.putValue2(1, 1, "a", NumberFormat::Text);
    EXPECT_TRUE(s.addHyperlink(1, 1, "/data/a b#1", "a"));
    EXPECT_EQ(s.hyperlinkAddress(1, 1), "file:///data/a%20b%231");
    EXPECT_TRUE(s.addHyperlink(1, 2, "./x/日", "x"));
    EXPECT_EQ(s.value2(1, 2), "x"); // the display text fills the cell
    EXPECT_EQ(s.hyperlinkAddress(1, 2), "./x/%E6%97%A5");

    // A target whose URL exceeds 2,079 characters, and an empty one, are left out and counted.
    std::string longPath = "/" + std::string(2071, 'p'); // "file://" + 2072 = 2079
    EXPECT_TRUE(s.addHyperlink(2, 1, longPath, "ok"));
    EXPECT_FALSE(s.addHyperlink(2, 2, longPath + "q", "too long"));
    EXPECT_FALSE(s.addHyperlink(2, 3, "", "none"));
    // Short enough as a path, too long once each wide character is written as nine.
    std::string wide = "/";
    for (int i = 0; i < 240; ++i)
        wide += "日";
    EXPECT_FALSE(s.addHyperlink(2, 4, wide, "wide"));
    EXPECT_EQ(s.skippedLinks(), 3u);
    EXPECT_EQ(s.value2(2, 2), "too long");

    for (std::uint32_t r = 3; s.linkCount() < kMaxLinksPerSheet; ++r)
        s.addHyperlink(r, 1, "/x" + std::to_string(r), "x");
    EXPECT_FALSE(s.addHyperlink(1, 5, "/x", "x"));
    EXPECT_EQ(s.linkCount(), kMaxLinksPerSheet);
    EXPECT_EQ(s.skippedLinks(), 4u);
    // The links after a refused one are whole.
    EXPECT_EQ(s.hyperlinkAddress(3, 1), "file:///x3");
    EXPECT_EQ(s.hyperlinkAddress(60000, 1), "file:///x60000");
}

TEST(ExcelWorkbook, BordersClearAndWidths) {
    Workbook wb;
    Worksheet& s = wb.sheet(0);
    for (std::uint32_t r = 1; r <= 3; ++r)
        for (std::uint32_t c = 1; c <= 3; ++c)
            s.putValue2(r, c, "v", NumberFormat::Text);
    Range t{1, 1, 3, 3};
    s.setBorder(t, DiagonalDown, kLineNone);
    for (int e : {EdgeLeft, EdgeRight, EdgeTop, EdgeBottom})
        s.setBorder(t, e, kLineContinuous, kWeightMedium);
    for (int i : {InsideVertical, InsideHorizontal})
        s.setBorder(t, i, kLineContinuous, kWeightThin);
    s.setHorizontalAlignment(t, kAlignLeft);
    s.setFontSize(t, 9);
    auto edges = [&](std::uint32_t r, std::uint32_t c) {
        CellStyle st = s.style(r, c);
        return std::to_string(st.left) + std::to_string(st.right) + std::to_string(st.top) +
               std::to_string(st.bottom);
    };
    EXPECT_EQ(edges(1, 1), "2121");
    EXPECT_EQ(edges(2, 2), "1111");
    EXPECT_EQ(edges(3, 3), "1212");
    EXPECT_TRUE(s.style(2, 2).alignLeft);
    EXPECT_EQ(s.style(2, 2).fontSize, 9);
    EXPECT_EQ(edges(4, 4), "0000");

    // The right column cleared, then closed by a medium line on its left.
    Range spare{1, 3, 3, 3};
    s.clear(spare);
    s.setBorder(spare, EdgeLeft, kLineContinuous, kWeightMedium);
    EXPECT_EQ(s.value2(2, 3), "");
    EXPECT_EQ(edges(2, 3), "2000");
    EXPECT_EQ(s.style(2, 3).fontSize, 11);
    EXPECT_EQ(s.value2(2, 2), "v");

    EXPECT_DOUBLE_EQ(s.columnWidth(7), kDefaultColumnWidth);
    s.putValue2(5, 1, "abcdefghij", NumberFormat::Text);     // 10 narrow characters, 9-point font
    s.putValue2(6, 2, "日本語テキスト", NumberFormat::Text); // 7 wide characters: 14
    s.putValue2(6, 1, "ab", NumberFormat::Text);
    s.setFontSize({5, 1, 6, 2}, 9);
    s.autoFit({5, 1, 6, 4});
    EXPECT_DOUBLE_EQ(s.columnWidth(1), fittedWidth(10, 9));
    EXPECT_DOUBLE_EQ(s.columnWidth(2), fittedWidth(14, 9));
    EXPECT_GT(s.columnWidth(2), s.columnWidth(1));
    EXPECT_DOUBLE_EQ(s.columnWidth(4), kDefaultColumnWidth); // nothing in it
    s.setColumnWidth(5, 6, s.columnWidth(2));
    EXPECT_DOUBLE_EQ(s.columnWidth(6), s.columnWidth(2));
}
