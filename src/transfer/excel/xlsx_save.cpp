// Writes the in-memory workbook with libxlsxwriter in constant-memory mode: every sheet row by row in
// order, each cell with the format its value, its range formatting and its link give it.

#include "transfer/excel/workbook.h"

#include "platform/output_file.h"
#include "transfer/utf8_text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace darvick::transfer::excel {

class XlsxSaver {
public:
    explicit XlsxSaver(lxw_workbook* wb) : wb_(wb) {}
    lxw_error writeSheet(const Worksheet& sheet);

private:
    lxw_format* format(const CellStyle& s);
    const char* text(const char* p, std::size_t n);

    lxw_workbook* wb_;
    std::unordered_map<std::uint32_t, lxw_format*> formats_;
    std::string scratch_;
};

lxw_format* XlsxSaver::format(const CellStyle& s) {
    std::uint32_t key = s.key();
    if (key == CellStyle{}.key())
        return nullptr;
    if (auto it = formats_.find(key); it != formats_.end())
        return it->second;
    lxw_format* f = workbook_add_format(wb_);
    if (s.format == NumberFormat::Text)
        format_set_num_format(f, "@");
    else if (s.format == NumberFormat::Number)
        format_set_num_format(f, "#");
    else if (s.format == NumberFormat::Thousands)
        format_set_num_format(f, "#,##0");
    else if (s.format == NumberFormat::DateTime)
        format_set_num_format(f, "yyyy/mm/dd h:mm:ss");
    auto border = [](std::uint8_t w) -> std::uint8_t {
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
    if (s.fontSize != static_cast<std::uint8_t>(kDefaultFontSize))
        format_set_font_size(f, s.fontSize);
    if (s.link) {
        format_set_font_color(f, 0x0563C1);
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    }
    formats_.emplace(key, f);
    return f;
}

// libxlsxwriter takes NUL-terminated UTF-8: copy the view, with invalid bytes made U+FFFD.
const char* XlsxSaver::text(const char* p, std::size_t n) {
    std::string_view v(p, n);
    if (isValidUtf8(v))
        scratch_.assign(v);
    else
        scratch_ = validUtf8(v);
    return scratch_.c_str();
}

lxw_error XlsxSaver::writeSheet(const Worksheet& sheet) {
    using Op = Worksheet::Op;
    using Cell = Worksheet::Cell;
    lxw_worksheet* ws = workbook_add_worksheet(wb_, sheet.name().c_str());
    if (!ws)
        return LXW_ERROR_SHEETNAME_ALREADY_USED;
    if (!sheet.levels_.empty())
        worksheet_outline_settings(ws, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
    if (sheet.freezeRow_ > 0 || sheet.freezeCol_ > 0)
        worksheet_freeze_panes(ws, sheet.freezeRow_ == 0 ? 0 : sheet.freezeRow_ - 1,
                               static_cast<lxw_col_t>(sheet.freezeCol_ == 0 ? 0 : sheet.freezeCol_ - 1));
    if (const auto& f = sheet.autoFilter_)
        if (lxw_error e = worksheet_autofilter(ws, f->row1 - 1, static_cast<lxw_col_t>(f->col1 - 1),
                                               f->row2 - 1, static_cast<lxw_col_t>(f->col2 - 1)))
            return e;

    for (auto it = sheet.widths_.begin(); it != sheet.widths_.end(); ++it)
        if (lxw_error e = worksheet_set_column(ws, static_cast<lxw_col_t>(it->first - 1),
                                               static_cast<lxw_col_t>(it->first - 1), it->second, nullptr))
            return e;

    // Links in row order, the last one on a cell winning.
    std::vector<const Worksheet::Link*> links;
    links.reserve(sheet.links_.size());
    for (const auto& l : sheet.links_)
        links.push_back(&l);
    std::stable_sort(links.begin(), links.end(), [](const auto* x, const auto* y) {
        return x->row != y->row ? x->row < y->row : x->col < y->col;
    });
    std::vector<const Worksheet::Link*> unique;
    for (std::size_t i = 0; i < links.size(); ++i)
        if (i + 1 == links.size() || links[i + 1]->row != links[i]->row || links[i + 1]->col != links[i]->col)
            unique.push_back(links[i]);

    // Rows to visit: those holding cells, plus those the range formatting reaches.
    std::uint32_t firstRow = UINT32_MAX, lastRow = 0; // 1-based
    if (!sheet.rows_.empty()) {
        firstRow = sheet.rows_.front().row + 1;
        lastRow = sheet.rows_.back().row + 1;
    }
    if (!sheet.overlay_.empty()) {
        firstRow = std::min(firstRow, static_cast<std::uint32_t>(sheet.overlay_.begin()->first >> 16) + 1);
        lastRow = std::max(lastRow, static_cast<std::uint32_t>(sheet.overlay_.rbegin()->first >> 16) + 1);
    }
    for (const Op& op : sheet.ops_) {
        if (op.kind == Op::Clear)
            continue;
        firstRow = std::min(firstRow, op.range.row1);
        lastRow = std::max(lastRow, op.range.row2);
    }

    std::uint32_t ignoreRow1 = UINT32_MAX, ignoreCol1 = UINT32_MAX, ignoreRow2 = 0, ignoreCol2 = 0;
    auto rowIt = sheet.rows_.begin();
    auto overlayIt = sheet.overlay_.begin();
    std::size_t linkAt = 0;
    std::vector<const Op*> active;
    std::vector<std::pair<std::uint32_t, const Cell*>> values; // 1-based column
    for (std::uint32_t r = firstRow; r <= lastRow && firstRow != UINT32_MAX; ++r) {
        values.clear();
        while (rowIt != sheet.rows_.end() && rowIt->row + 1 < r)
            ++rowIt;
        if (rowIt != sheet.rows_.end() && rowIt->row + 1 == r) {
            std::size_t end = (rowIt + 1 == sheet.rows_.end()) ? sheet.cells_.size() : (rowIt + 1)->first;
            for (std::size_t i = rowIt->first; i < end; ++i)
                if (sheet.cells_[i].kind != Worksheet::Empty)
                    values.emplace_back(sheet.cells_[i].col + 1u, &sheet.cells_[i]);
        }
        bool merged = false;
        while (overlayIt != sheet.overlay_.end() && (overlayIt->first >> 16) + 1 < r)
            ++overlayIt;
        for (; overlayIt != sheet.overlay_.end() && (overlayIt->first >> 16) + 1 == r; ++overlayIt)
            if (overlayIt->second.kind != Worksheet::Empty) {
                values.emplace_back(overlayIt->second.col + 1u, &overlayIt->second);
                merged = true;
            }
        if (merged)
            std::sort(values.begin(), values.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });

        active.clear();
        std::uint32_t spanLo = UINT32_MAX, spanHi = 0;
        for (const Op& op : sheet.ops_) {
            if (r < op.range.row1 || r > op.range.row2)
                continue;
            active.push_back(&op);
            if (op.kind != Op::Clear) {
                spanLo = std::min(spanLo, op.range.col1);
                spanHi = std::max(spanHi, op.range.col2);
            }
        }
        // Constant-memory mode takes a row's options only before the row's first cell.
        if (int level = sheet.outlineLevel(r); level > 0) {
            lxw_row_col_options ro{};
            ro.level = static_cast<uint8_t>(level);
            if (lxw_error e = worksheet_set_row_opt(ws, r - 1, LXW_DEF_ROW_HEIGHT, nullptr, &ro))
                return e;
        }
        if (values.empty() && active.empty())
            continue;

        while (linkAt < unique.size() && unique[linkAt]->row < r)
            ++linkAt;
        std::size_t v = 0;
        std::uint32_t c = values.empty() ? spanLo : std::min(values.front().first, spanLo);
        for (;;) {
            const Cell* cell = nullptr;
            if (v < values.size() && values[v].first == c)
                cell = values[v++].second;
            if (cell || (c >= spanLo && c <= spanHi)) {
                CellStyle s;
                if (cell)
                    s.format = static_cast<NumberFormat>(cell->flags & 7u);
                sheet.applyOps(s, r, c, active);
                const Worksheet::Link* link = nullptr;
                while (linkAt < unique.size() && unique[linkAt]->row == r && unique[linkAt]->col < c)
                    ++linkAt;
                if (linkAt < unique.size() && unique[linkAt]->row == r && unique[linkAt]->col == c)
                    link = unique[linkAt];
                s.link = link && cell && cell->kind == Worksheet::Text;
                lxw_format* f = format(s);
                const lxw_row_t row0 = r - 1;
                const lxw_col_t col0 = static_cast<lxw_col_t>(c - 1);
                lxw_error e = LXW_NO_ERROR;
                if (cell && cell->kind == Worksheet::Text) {
                    if (s.link)
                        e = worksheet_write_url_opt(ws, row0, col0, link->url.c_str(), f,
                                                    text(cell->text, cell->len), nullptr);
                    else
                        e = worksheet_write_string(ws, row0, col0, text(cell->text, cell->len), f);
                    if (cell->flags & 8u) {
                        ignoreRow1 = std::min(ignoreRow1, r);
                        ignoreRow2 = std::max(ignoreRow2, r);
                        ignoreCol1 = std::min(ignoreCol1, c);
                        ignoreCol2 = std::max(ignoreCol2, c);
                    }
                } else if (cell && cell->kind == Worksheet::Int) {
                    e = worksheet_write_number(ws, row0, col0, static_cast<double>(cell->number), f);
                } else if (cell && cell->kind == Worksheet::Real) {
                    e = worksheet_write_number(ws, row0, col0, cell->real, f);
                } else if (f) {
                    e = worksheet_write_blank(ws, row0, col0, f);
                }
                if (e != LXW_NO_ERROR)
                    return e;
            }
            std::uint32_t next = UINT32_MAX;
            if (v < values.size())
                next = values[v].first;
            if (c + 1 >= spanLo && c + 1 <= spanHi)
                next = std::min(next, c + 1);
            else if (c + 1 < spanLo)
                next = std::min(next, spanLo);
            if (next == UINT32_MAX)
                break;
            c = next;
        }
    }
    if (ignoreRow2 != 0) {
        char range[64];
        lxw_rowcol_to_range(range, ignoreRow1 - 1, static_cast<lxw_col_t>(ignoreCol1 - 1), ignoreRow2 - 1,
                            static_cast<lxw_col_t>(ignoreCol2 - 1));
        if (lxw_error e = worksheet_ignore_errors(ws, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range))
            return e;
    }
    return LXW_NO_ERROR;
}

std::string Workbook::save(const std::string& target) const {
    // The rename would put the book in place of a pipe, a device or a socket of that name.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return "「" + target + "」は通常のファイルではありません";
    FileReplacement replacement;
    if (!replacement.begin(target))
        return replacement.error();
    const std::string temp = replacement.stagingPath();

    std::size_t cells = 0;
    for (const auto& s : sheets_)
        cells += s->cells_.size();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = cells > 20'000'000 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(temp.c_str(), &options);
    if (!wb)
        return target + ": ブックを作成できません";
    lxw_error err = LXW_NO_ERROR;
    {
        XlsxSaver saver(wb);
        for (const auto& s : sheets_) {
            err = saver.writeSheet(*s);
            if (err != LXW_NO_ERROR)
                break;
        }
    }
    lxw_error closeErr = workbook_close(wb);
    if (err == LXW_NO_ERROR)
        err = closeErr;
    if (err != LXW_NO_ERROR)
        return target + ": " + lxw_strerror(err);
    if (!replacement.commit())
        return replacement.error();
    return {};
}

} // namespace darvick::transfer::excel
