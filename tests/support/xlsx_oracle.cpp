/*
 * Writes an excel::Workbook a second time through libxlsxwriter, as a reference book, and compares
 * the parts of the two files as the dump script prints them. writeWithLibrary opens a
 * constant-memory workbook whose temporary files go beside the target. For each sheet it sets the
 * filter, streams the cells from SheetCells into a LibrarySheet, then applies outline, freeze,
 * widths and ignored errors. One map of formats, keyed by style key, is shared by all sheets of a
 * workbook. LibraryBook owns a temporary folder, and write must run before expectSameParts, which
 * asserts that it did.
 */
#include "support/xlsx_oracle.h"

#include "support/xlsx_dump.h"
#include "transfer/excel/sheet_cells.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unordered_map>
#include <xlsxwriter.h>

namespace darvick::test {

namespace excel = transfer::excel;

namespace {

// Turns the rows and cells that SheetCells hands out into library calls on one worksheet.
class LibrarySheet final : public excel::RowSink {
public:
    LibrarySheet(lxw_workbook* wb, lxw_worksheet* ws, std::unordered_map<std::uint32_t, lxw_format*>& formats)
        : wb_(wb), ws_(ws), formats_(formats) {}

    void rowLevel(std::uint32_t row0, int level) override {
        lxw_row_col_options o{};
        o.level = static_cast<std::uint8_t>(level);
        // The level is cut to eight bits, and the row keeps the default height.
        check(worksheet_set_row_opt(ws_, row0, LXW_DEF_ROW_HEIGHT, nullptr, &o));
    }
    void cell(const excel::SheetCell& c) override {
        lxw_format* f = format(c.style);
        switch (c.kind) {
        case excel::CellKind::Blank:
            check(worksheet_write_blank(ws_, c.row0, c.col0, f));
            break;
        case excel::CellKind::Number:
            check(worksheet_write_number(ws_, c.row0, c.col0, c.number, f));
            break;
        case excel::CellKind::String: {
            const std::string text(c.text);
            if (c.url.empty())
                check(worksheet_write_string(ws_, c.row0, c.col0, text.c_str(), f));
            else
                check(worksheet_write_url_opt(ws_, c.row0, c.col0, std::string(c.url).c_str(), f,
                                              text.c_str(), nullptr));
            break;
        }
        }
    }
    // Holds the first failing call's error; later errors never overwrite it.
    lxw_error error = LXW_NO_ERROR;

private:
    void check(lxw_error e) {
        if (error == LXW_NO_ERROR)
            error = e;
    }
    lxw_format* format(std::uint32_t key) {
        // Cells in the default style get no format, so the library's own default applies.
        if (key == excel::CellStyle{}.key())
            return nullptr;
        // A key not seen yet inserts a null entry, which is filled below, so each distinct style
        // key gets one format per workbook.
        lxw_format*& f = formats_[key];
        if (f)
            return f;
        const excel::CellStyle s = excel::CellStyle::fromKey(key);
        f = workbook_add_format(wb_);
        switch (s.format) {
        case excel::NumberFormat::Text:
            format_set_num_format(f, "@");
            break;
        case excel::NumberFormat::Number:
            format_set_num_format(f, "#");
            break;
        case excel::NumberFormat::Thousands:
            format_set_num_format(f, "#,##0");
            break;
        case excel::NumberFormat::DateTime:
            format_set_num_format(f, "yyyy/mm/dd h:mm:ss");
            break;
        case excel::NumberFormat::General:
            break;
        }
        auto border = [](std::uint8_t w) -> std::uint8_t {
            // A width of 2 becomes a medium border and 1 a thin one; 0 is already skipped by the
            // checks below.
            return w == 2 ? LXW_BORDER_MEDIUM : w == 1 ? LXW_BORDER_THIN : LXW_BORDER_NONE;
        };
        if (s.left)
            format_set_left(f, border(s.left));
        if (s.right)
            format_set_right(f, border(s.right));
        if (s.top)
            format_set_top(f, border(s.top));
        if (s.bottom)
            format_set_bottom(f, border(s.bottom));
        if (s.alignLeft)
            format_set_align(f, LXW_ALIGN_LEFT);
        // The font size is set only when it differs from the default, so plain cells keep the
        // library's size.
        if (s.fontSize != static_cast<std::uint8_t>(excel::kDefaultFontSize))
            format_set_font_size(f, s.fontSize);
        if (s.link) {
            format_set_font_color(f, 0x0563C1);
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        }
        return f;
    }

    lxw_workbook* wb_;
    lxw_worksheet* ws_;
    std::unordered_map<std::uint32_t, lxw_format*>& formats_;
};

} // namespace

std::string writeWithLibrary(const excel::Workbook& book, const std::string& path) {
    const std::string tmp = std::filesystem::path(path).parent_path().string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The library keeps this pointer, so tmp must live until workbook_close, which it does.
    options.tmpdir = const_cast<char*>(tmp.c_str());
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb)
        return "cannot create " + path;
    std::unordered_map<std::uint32_t, lxw_format*> formats;
    lxw_error error = LXW_NO_ERROR;
    for (std::size_t i = 0; i < book.count(); ++i) {
        const excel::Worksheet& sheet = book.sheet(i);
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name().c_str());
        if (!ws) {
            // A sheet the library refuses is reported as a name already used, and no further
            // sheets are added.
            error = LXW_ERROR_SHEETNAME_ALREADY_USED;
            break;
        }
        // A constant-memory sheet takes its filter only before its rows.
        if (const auto& f = sheet.autoFilter())
            worksheet_autofilter(ws, f->row1 - 1, static_cast<lxw_col_t>(f->col1 - 1), f->row2 - 1,
                                 static_cast<lxw_col_t>(f->col2 - 1));
        excel::SheetCells cells(sheet);
        LibrarySheet rows(wb, ws, formats);
        cells.finish(rows);
        if (error == LXW_NO_ERROR)
            error = rows.error;
        const excel::SheetSettings s = cells.settings();
        if (s.outline)
            worksheet_outline_settings(ws, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
        if (s.freezeRow > 0 || s.freezeCol > 0)
            worksheet_freeze_panes(ws, s.freezeRow == 0 ? 0 : s.freezeRow - 1,
                                   static_cast<lxw_col_t>(s.freezeCol == 0 ? 0 : s.freezeCol - 1));
        for (const auto& [col, width] : s.widths)
            worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width,
                                 nullptr);
        // An ignoreRow2 of 0 means the sheet has no range of ignored errors.
        if (s.ignoreRow2 != 0) {
            char range[64];
            lxw_rowcol_to_range(range, s.ignoreRow1 - 1, static_cast<lxw_col_t>(s.ignoreCol1 - 1),
                                s.ignoreRow2 - 1, static_cast<lxw_col_t>(s.ignoreCol2 - 1));
            worksheet_ignore_errors(ws, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range);
        }
    }
    // The workbook is closed even after an earlier error, and the close's own error counts only
    // when nothing failed before it.
    const lxw_error closed = workbook_close(wb);
    if (error == LXW_NO_ERROR)
        error = closed;
    // An empty string means the file was written without error.
    return error == LXW_NO_ERROR ? std::string() : lxw_strerror(error);
}

std::string bookParts(const std::string& file) {
    return xlsxDump(file, "--parts");
}

LibraryBook::LibraryBook() {
    folder_ = "/tmp/darvick-oracle-XXXXXX";
    // mkdtemp fills in the X's in place; on failure folder_ is emptied, so write fails its
    // assertion and the destructor removes nothing.
    if (::mkdtemp(folder_.data()) == nullptr)
        folder_.clear();
    path_ = folder_ + "/book.library.xlsx";
}

LibraryBook::~LibraryBook() {
    if (!folder_.empty())
        std::filesystem::remove_all(folder_);
}

void LibraryBook::write(const excel::Workbook& book) {
    ASSERT_FALSE(folder_.empty());
    EXPECT_EQ(writeWithLibrary(book, path_), "");
    // Set even when the library reported an error, since the EXPECT above has already failed the
    // test.
    written_ = true;
}

std::string LibraryBook::parts() const {
    return bookParts(path_);
}

void LibraryBook::expectSameParts(const std::string& ours, const std::string& what) const {
    ASSERT_TRUE(written_) << what;
    // Both files go through the same --parts dump, so differences are judged by the independent
    // reader, not by comparing bytes.
    EXPECT_EQ(bookParts(ours), bookParts(path_)) << what;
}

} // namespace darvick::test
