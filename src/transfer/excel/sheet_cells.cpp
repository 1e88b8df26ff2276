/*
 * Walks a Worksheet's stored state and hands its cells to a RowSink in sheet-part order: row by
 * row, then by column. That state is the row-indexed cells, the overlay map keyed by 0-based row
 * above bit 16, the range ops and the links. feed may be called again and again with a growing
 * upTo; next_, rowIndex_ and linkNext_ carry over between calls, so each row is given once. finish
 * gives the remaining rows, and settings then reports the sheet's layout together with the
 * ignored-error range gathered while the cells were fed.
 */
#include "transfer/excel/sheet_cells.h"

#include "transfer/utf8_text.h"

#include <algorithm>

namespace darvick::transfer::excel {

// Stored rows and overlay keys are 0-based and become 1-based here, while op ranges are already
// 1-based; Clear ops are left out because they add neither values nor formatting.
std::pair<std::uint32_t, std::uint32_t> SheetCells::usedRows() const {
    using Op = Worksheet::Op;
    const Worksheet& sheet = *sheet_;
    std::uint32_t first = UINT32_MAX, last = 0;
    if (!sheet.rows_.empty()) {
        first = sheet.rows_.front().row + 1;
        last = sheet.rows_.back().row + 1;
    }
    if (!sheet.overlay_.empty()) {
        // The overlay is an ordered map, so its first and last keys hold the lowest and highest
        // rows.
        first = std::min(first, static_cast<std::uint32_t>(sheet.overlay_.begin()->first >> 16) + 1);
        last = std::max(last, static_cast<std::uint32_t>(sheet.overlay_.rbegin()->first >> 16) + 1);
    }
    for (const Op& op : sheet.ops_)
        if (op.kind != Op::Clear) {
            first = std::min(first, op.range.row1);
            last = std::max(last, op.range.row2);
        }
    return {first, last};
}

void SheetCells::feed(RowSink& sink, std::uint32_t upTo) {
    using Op = Worksheet::Op;
    using Cell = Worksheet::Cell;
    const Worksheet& sheet = *sheet_;
    if (!started_) {
        // Rows before the first one that holds a value or formatting are not written.
        const std::uint32_t first = usedRows().first;
        // On an empty sheet started_ stays false, so a later call looks for used rows again.
        if (first == UINT32_MAX)
            return;
        started_ = true;
        next_ = first;
    }
    // Rows up to next_ - 1 were given already: after feed(sink, 10), a call with upTo 8 gives
    // nothing.
    if (next_ > upTo)
        return;

    // The links of these rows, in row order, the last one on a cell winning.
    std::vector<const Worksheet::Link*> links;
    std::size_t k = linkNext_;
    // Links are taken from linkNext_ until the first whose row is beyond upTo; the rest wait for a
    // later call.
    for (; k < sheet.links_.size() && sheet.links_[k].row <= upTo; ++k)
        links.push_back(&sheet.links_[k]);
    linkNext_ = k;
    std::stable_sort(links.begin(), links.end(), [](const auto* x, const auto* y) {
        return x->row != y->row ? x->row < y->row : x->col < y->col;
    });
    std::vector<const Worksheet::Link*> unique;
    // stable_sort keeps links to the same cell in their added order, so keeping the last of each
    // run makes the later link win.
    for (std::size_t i = 0; i < links.size(); ++i)
        if (i + 1 == links.size() || links[i + 1]->row != links[i]->row || links[i + 1]->col != links[i]->col)
            unique.push_back(links[i]);
    std::size_t linkAt = 0;

    std::vector<const Op*> active;
    std::vector<std::uint32_t> signature;
    std::vector<std::pair<std::uint32_t, const Cell*>> values; // 1-based column
    for (std::uint32_t r = next_; r <= upTo;) {
        values.clear();
        // Skips index entries for rows before r; a row's cells run from its first index to the
        // next entry's first, or to the end of cells_.
        while (rowIndex_ < sheet.rows_.size() && sheet.rows_[rowIndex_].row + 1 < r)
            ++rowIndex_;
        if (rowIndex_ < sheet.rows_.size() && sheet.rows_[rowIndex_].row + 1 == r) {
            const std::size_t i0 = sheet.rows_[rowIndex_].first;
            const std::size_t end =
                rowIndex_ + 1 == sheet.rows_.size() ? sheet.cells_.size() : sheet.rows_[rowIndex_ + 1].first;
            for (std::size_t i = i0; i < end; ++i)
                if (sheet.cells_[i].kind != Worksheet::Empty)
                    values.emplace_back(sheet.cells_[i].col + 1u, &sheet.cells_[i]);
        }
        bool merged = false;
        // The row's own cells are used in stored order; they are sorted by column only when
        // overlay cells join them.
        auto overlayIt = sheet.overlay_.lower_bound(std::uint64_t(r - 1) << 16);
        for (; overlayIt != sheet.overlay_.end() && (overlayIt->first >> 16) + 1 == r; ++overlayIt)
            if (overlayIt->second.kind != Worksheet::Empty) {
                values.emplace_back(overlayIt->second.col + 1u, &overlayIt->second);
                merged = true;
            }
        if (merged)
            std::sort(values.begin(), values.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });

        active.clear();
        signature.clear();
        std::uint32_t spanLo = UINT32_MAX, spanHi = 0;
        // Each op reaching r adds index*4, plus 1 on its first row and 2 on its last. Op 3
        // starting at r gives 13, so the rows inside the same ranges share a signature. Clear ops
        // count here but do not widen the column span.
        for (std::size_t i = 0; i < sheet.ops_.size(); ++i) {
            const Op& op = sheet.ops_[i];
            if (r < op.range.row1 || r > op.range.row2)
                continue;
            active.push_back(&op);
            signature.push_back(static_cast<std::uint32_t>(i) * 4 + (r == op.range.row1 ? 1 : 0) +
                                (r == op.range.row2 ? 2 : 0));
            if (op.kind != Op::Clear) {
                spanLo = std::min(spanLo, op.range.col1);
                spanHi = std::max(spanHi, op.range.col2);
            }
        }
        // The outline level is reported even for a row that then turns out empty, and always
        // before its cells.
        if (int level = sheet.outlineLevel(r); level > 0)
            sink.rowLevel(r - 1, level);
        // The candidates for the next row are the next stored row, the next overlay row, the next
        // op start and, while r is inside levels_, r + 1, so outlined rows are not skipped. max(r
        // + 1, next) makes sure the walk moves on.
        if (values.empty() && active.empty()) {
            // Nothing here: go on at the next row that holds something.
            std::uint32_t next = UINT32_MAX;
            if (rowIndex_ < sheet.rows_.size())
                next = sheet.rows_[rowIndex_].row + 1;
            if (auto o = sheet.overlay_.lower_bound(std::uint64_t(r) << 16); o != sheet.overlay_.end())
                next = std::min(next, static_cast<std::uint32_t>(o->first >> 16) + 1);
            for (const Op& op : sheet.ops_)
                if (op.range.row1 > r)
                    next = std::min(next, op.range.row1);
            if (r < sheet.levels_.size())
                next = std::min(next, r + 1);
            r = std::max(r + 1, next);
            continue;
        }
        // Raising generation_ makes every memoised column look stale without clearing memo_.
        if (signature != signature_) {
            signature_ = signature;
            ++generation_;
        }
        // Range formatting gives every cell of a row the same look as the row before it had, as long as
        // the same ranges reach both rows in the same way.
        auto base = [&](std::uint32_t c) {
            if (c >= memo_.size()) {
                memo_.resize(c + 1, 0);
                memoGeneration_.resize(c + 1, 0);
            }
            if (memoGeneration_[c] != generation_) {
                CellStyle s;
                sheet.applyOps(s, r, c, active);
                memo_[c] = s.key();
                memoGeneration_[c] = generation_;
            }
            return memo_[c];
        };

        while (linkAt < unique.size() && unique[linkAt]->row < r)
            ++linkAt;
        std::size_t v = 0;
        // Starts at the lower of the first value column and spanLo. With no formatting op, spanLo
        // stays UINT32_MAX, so only value columns are visited.
        std::uint32_t c = values.empty() ? spanLo : std::min(values.front().first, spanLo);
        for (;;) {
            const Cell* cell = nullptr;
            if (v < values.size() && values[v].first == c)
                cell = values[v++].second;
            if (cell || (c >= spanLo && c <= spanHi)) {
                std::uint32_t key = base(c);
                SheetCell out;
                out.row0 = r - 1;
                out.col0 = static_cast<std::uint16_t>(c - 1);
                if (cell) {
                    key |= cell->flags & 7u;
                    const Worksheet::Link* link = nullptr;
                    while (linkAt < unique.size() && unique[linkAt]->row == r && unique[linkAt]->col < c)
                        ++linkAt;
                    if (linkAt < unique.size() && unique[linkAt]->row == r && unique[linkAt]->col == c)
                        link = unique[linkAt];
                    if (cell->kind == Worksheet::Text) {
                        out.kind = CellKind::String;
                        out.text = std::string_view(cell->text, cell->len);
                        // Mended text lives in text_ until the next mended cell, so the sink must
                        // copy it before returning.
                        if (!isValidUtf8(out.text)) {
                            text_ = validUtf8(out.text);
                            out.text = text_;
                        }
                        if (link) {
                            key |= 1u << 12;
                            out.url = link->url;
                        }
                        // Flagged cells widen a single bounding range, which then also covers the
                        // unflagged cells between them.
                        if (cell->flags & 8u) {
                            ignoreRow1_ = std::min(ignoreRow1_, r);
                            ignoreRow2_ = std::max(ignoreRow2_, r);
                            ignoreCol1_ = std::min(ignoreCol1_, c);
                            ignoreCol2_ = std::max(ignoreCol2_, c);
                        }
                    } else {
                        out.kind = CellKind::Number;
                        out.number =
                            cell->kind == Worksheet::Int ? static_cast<double>(cell->number) : cell->real;
                    }
                    out.style = key;
                    sink.cell(out);
                } else if (key != CellStyle{}.key()) {
                    out.kind = CellKind::Blank;
                    out.style = key;
                    sink.cell(out);
                }
            }
            std::uint32_t next = UINT32_MAX;
            if (v < values.size())
                next = values[v].first;
            // Next column: the next value column, or c + 1 while it is inside the span, or a jump
            // to spanLo when c is still left of it.
            if (c + 1 >= spanLo && c + 1 <= spanHi)
                next = std::min(next, c + 1);
            else if (c + 1 < spanLo)
                next = std::min(next, spanLo);
            if (next == UINT32_MAX)
                break;
            c = next;
        }
        ++r;
    }
    next_ = upTo + 1;
}

void SheetCells::finish(RowSink& sink) {
    // Feeds through the last used row; a sheet with no used rows gives nothing.
    feed(sink, usedRows().second);
}

// ignoreRow2 == 0 still means that no cell had its error mark turned off.
SheetSettings SheetCells::settings() const {
    const Worksheet& sheet = *sheet_;
    SheetSettings s;
    s.widths.assign(sheet.widths_.begin(), sheet.widths_.end());
    s.freezeRow = sheet.freezeRow_;
    s.freezeCol = sheet.freezeCol_;
    s.outline = !sheet.levels_.empty();
    s.filter = sheet.autoFilter_;
    s.ignoreRow1 = ignoreRow1_;
    s.ignoreCol1 = ignoreCol1_;
    s.ignoreRow2 = ignoreRow2_;
    s.ignoreCol2 = ignoreCol2_;
    return s;
}

} // namespace darvick::transfer::excel
