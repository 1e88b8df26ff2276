/*
 * Writes a transfer table into a workbook. open picks the first sheet; writeExpandedSheet or
 * writeSplitSheet fill the current sheet with cells, extra columns, outline levels and hyperlinks
 * while reporting progress. nameExpandedSheet or nameSplitSheet rename it, nextSheet moves on, and
 * finish asks for a path, saves and reports skipped links. ctx_ is set by open and read by every
 * writer; sheet_ is the current sheet, and usedSheets_ keeps nextSheet from reusing one. A
 * cancelled progress step or a failed link check goes through AbortExcel, which drops the
 * workbook.
 */
#include "transfer/excel/excel_backend.h"

#include "platform/path_rules.h"
#include "transfer/sheet_layout.h"

#include <algorithm>

namespace darvick::transfer::excel {

namespace {

// Marks a split-sheet row that has no non-empty cell.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Narrows sizes to the 32-bit row and column numbers the sheet calls take.
std::uint32_t u32(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

} // namespace

// Uses the search root's last component, so a root ending in photos gives photos.xlsx, and a|b
// gives a_b.xlsx. An empty name, "." or ".." falls back to kRootWorkbookName.
std::string suggestedWorkbookName(std::string_view searchRoot) {
    std::string name(paths::lastComponent(searchRoot));
    if (name.empty() || name == "." || name == "..")
        name = kRootWorkbookName;
    // A bar would read as the sheet name's stand-in for a separator; wildcards are no name at all.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '|' || c == '*' || c == '?'; }, '_');
    return name + ".xlsx";
}

// Reuses a sheet named Sheet1 if item finds one; otherwise it adds a sheet after the last one. The
// counter starts at 2 so that nextSheet tries Sheet2 next, and the results of the previous run are
// reset.
bool ExcelBackend::open(const TransferContext& context) {
    ctx_ = &context;
    workbook_ = std::make_unique<Workbook>(save_);
    Worksheet* first = nullptr;
    try {
        first = &workbook_->item("Sheet1");
    } catch (const ExcelError&) {
        first = &workbook_->addAfter(workbook_->sheet(workbook_->count() - 1));
    }
    sheet_ = first;
    usedSheets_.assign(1, first);
    sheetCounter_ = 2;
    previousName_ = first->name();
    expandedName_.clear();
    savedPath_.clear();
    skippedLinks_ = 0;
    connected_ = true;
    return true;
}

// Returns false so that callers can write return AbortExcel(). The observer is told only when ctx_
// and an observer are set.
bool ExcelBackend::AbortExcel() {
    workbook_.reset();
    sheet_ = nullptr;
    usedSheets_.clear();
    connected_ = false;
    if (ctx_ && ctx_->observer) {
        ctx_->observer->progressEnded(true);
        ctx_->observer->status("");
    }
    return false;
}

void ExcelBackend::abort() {
    AbortExcel();
}

// Unlike abort, this leaves the observer untouched.
void ExcelBackend::close() {
    workbook_.reset();
    sheet_ = nullptr;
    connected_ = false;
}

void ExcelBackend::cellWrite(std::uint32_t row, std::uint32_t col, std::string_view text,
                             NumberFormat format) {
    // The application takes a leading apostrophe as a mere prefix; one more in front keeps the name whole.
    if (text.starts_with('\''))
        text = workbook_->ownText("'" + std::string(text));
    sheet_->putValue2IgnoringNumberAsText(row, col, text, format);
}

std::string_view ExcelBackend::linkTarget(std::size_t row) const {
    const TransferTable& t = *ctx_->table;
    // Grid row 0 is the header, so with linkCount 5 only rows 1 to 5 have targets; any other row
    // gives an empty view.
    return row >= 1 && row - 1 < t.linkCount() ? t.link(row) : std::string_view();
}

bool ExcelBackend::linkCell(std::uint32_t row, std::uint32_t col, std::string_view gridText,
                            std::string_view address, bool abortFirst) {
    // A link is added only when the cell still holds gridText.
    if (!sheet_->value2Equals(row, col, gridText)) {
        TransferObserver& obs = *ctx_->observer;
        // The detail is read before AbortExcel drops the workbook and sheet_. abortFirst chooses
        // whether the abort comes before or after the messages; a mismatch always returns false.
        std::string detail = sheet_->value2(row, col) + " / " + std::string(gridText);
        if (abortFirst)
            AbortExcel();
        obs.message("リンク処理ができません");
        obs.message(detail);
        if (!abortFirst)
            AbortExcel();
        return false;
    }
    sheet_->addHyperlink(row, col, address, gridText);
    return true;
}

// Clears the diagonals, aligns left at 9 pt, then draws medium outer edges and thin inside lines.
void ExcelBackend::formatTable(const Range& t) {
    Worksheet& ws = *sheet_;
    ws.setBorder(t, DiagonalDown, kLineNone);
    ws.setBorder(t, DiagonalUp, kLineNone);
    ws.setHorizontalAlignment(t, kAlignLeft);
    ws.setFontSize(t, 9);
    for (int edge : {EdgeLeft, EdgeRight, EdgeTop, EdgeBottom})
        ws.setBorder(t, edge, kLineContinuous, kWeightMedium, kColorAutomatic);
    for (int inside : {InsideVertical, InsideHorizontal})
        ws.setBorder(t, inside, kLineContinuous, kWeightThin, kColorAutomatic);
}

void ExcelBackend::writeExtras(std::uint32_t row, std::uint32_t col, std::size_t gridRow) {
    const std::vector<ExtraColumn>& columns = ctx_->options.extraColumns;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::uint32_t c = col + u32(k);
        // Grid row 0 writes the headers. Data row gridRow reads fact row gridRow - 1, since facts
        // have no header row, and without facts data rows get no extras.
        if (gridRow == 0) {
            cellWrite(row, c, extraColumnHeader(columns[k]), NumberFormat::Text);
            continue;
        }
        if (!ctx_->facts)
            continue;
        ExtraCell cell = extraCell(*ctx_->facts, gridRow - 1, columns[k]);
        switch (cell.kind) {
        case ExtraCell::Empty:
            break;
        case ExtraCell::Number:
            // Size values use the thousands format; other numbers use the general format.
            sheet_->putNumber(row, c, static_cast<std::int64_t>(cell.number),
                              columns[k] == ExtraColumn::Size ? NumberFormat::Thousands
                                                              : NumberFormat::General);
            break;
        case ExtraCell::DateTime:
            sheet_->putReal(row, c, cell.number, NumberFormat::DateTime);
            break;
        case ExtraCell::Text:
            cellWrite(row, c, cell.text, NumberFormat::Text);
            break;
        }
    }
}

// Returns the cleaned sheet name for nameExpandedSheet to set later, or nullopt once the
// connection has been aborted.
std::optional<std::string> ExcelBackend::writeExpandedSheet(const ExpandedSheetLayout& sheet) {
    const TransferTable& t = *ctx_->table;
    const TransferOptions& o = ctx_->options;
    TransferObserver& obs = *ctx_->observer;
    Worksheet& ws = *sheet_;
    const std::size_t R = t.rowCount(), C = t.columnCount();
    const std::size_t X = o.extraColumns.size();
    const std::uint32_t a = u32(static_cast<std::size_t>(sheet.a)),
                        b = u32(static_cast<std::size_t>(sheet.b));
    const bool hyper = o.linksOnExpandedSheet();
    // The number of data rows, leaving out the header.
    const std::size_t N = R == 0 ? 0 : R - 1;
    // Sheet row a+1+i holds grid row gridRow(i): the header, then this part's data rows.
    const std::size_t first = std::min(sheet.firstRow, R);
    const std::size_t end = sheet.endRow == 0 ? R : std::min(sheet.endRow, R);
    // For example, R = 101 with firstRow 1 and endRow 0 gives end 101 and rows 101. firstRow 51
    // with endRow 101 gives 51 rows; R = 0 gives none.
    const std::size_t rows = R == 0 ? 0 : 1 + (end > first ? end - first : 0);
    // i = 1 maps to grid row first.
    auto gridRow = [&](std::size_t i) { return i == 0 ? std::size_t{0} : first + i - 1; };

    obs.progressStarted(N);
    ws.reserveRows(rows + 2);

    // The first sheet is written to the file while it is filled: its name, its range formatting, its
    // filter and a title above it are settled before its first row is handed over.
    const bool streamed = sheet_ == &workbook_->sheet(0);
    std::string name = cleanSheetName(ctx_->searchRoot);
    const Range table{a + 1, b + 1, a + u32(rows), b + u32(C + X)};
    const bool titleAbove = o.titleWanted() && static_cast<std::uint32_t>(o.titleRow) < a;
    // Only the first sheet is streamed.
    if (streamed) {
        workbook_->stream(R * (C + X));
        // The name is set early only when it raises no problem; any other name is left for
        // nameExpandedSheet, which reports the failure.
        if (workbook_->nameProblem(name, &ws).empty())
            ws.setName(name);
        formatTable(table);
        if (o.autoFilter)
            ws.setAutoFilter(table);
        if (titleAbove)
            ws.putValue2(u32(static_cast<std::size_t>(o.titleRow)) + 1, b + 1,
                         workbook_->ownText(ctx_->searchRoot), NumberFormat::Text);
        // A title inside the table is written over a finished row, which needs the rows kept.
        if ((!o.titleWanted() || titleAbove) && !save_.keepWrittenRows)
            ws.dropWrittenRows(table.row1);
    }
    // Rows go to the file in stretches of this many.
    constexpr std::size_t kCommitRows = 1024;
    // Each data row adds one more step when links are wanted; for example, 101 rows give 201
    // steps. Counting starts at first - 1, so a later part continues from the earlier parts' rows.
    ProgressCounter progress(rows + (hyper && rows > 0 ? rows - 1 : 0), hyper, progressStep(N),
                             first > 0 ? first - 1 : 0, N);
    // The links of a data row whose last written column is lastCol. False when the check failed (the
    // connection is then aborted).
    auto linkRow = [&](std::size_t i, std::uint32_t lastCol) {
        const std::size_t r = gridRow(i);
        const std::uint32_t row = a + u32(i) + 1;
        const std::uint32_t E = b + lastCol;
        std::string_view target = linkTarget(r);
        // Only the first data row, with rootLink set, also links the folder cells to the left of
        // its entry along the root walk.
        if (r == 1 && o.rootLink && lastCol > 0) {
            for (const RootLinkStep& step : rootLinkWalk(target, lastCol - 1, b, kRootLinkFirstColumn,
                                                         ctx_->pathField, ctx_->parentField)) {
                std::string_view grid = t.cell(step.column, r);
                if (step.linked && !grid.empty() &&
                    !linkCell(row, b + u32(step.column) + 1, grid, step.folder, false))
                    return false;
            }
        }
        // lastCol == 0 means the row was empty: it gets no link and counts as success.
        return lastCol == 0 || linkCell(row, E, t.cell(lastCol - 1, r), target, false);
    };
    // Each row's links follow its cells at once, so that the row is complete when it is handed over;
    // the progress points fall on the same counts as with a second pass over the rows.
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t r = gridRow(i);
        std::uint32_t lastCol = 0;
        for (std::size_t c = 0; c < C; ++c) {
            std::string_view text = t.cell(c, r);
            if (text.empty())
                continue;
            // Column 0 of data rows is written as a number; header cells and every other column
            // are written as text.
            cellWrite(a + u32(i) + 1, b + u32(c) + 1, text,
                      c == 0 && r > 0 ? NumberFormat::Number : NumberFormat::Text);
            lastCol = u32(c) + 1;
        }
        if (X > 0)
            writeExtras(a + u32(i) + 1, b + u32(C) + 1, r);
        // Only data rows with content get an outline level.
        if (o.outline && i > 0 && lastCol > 0)
            ws.setOutlineLevel(a + u32(i) + 1, outlineLevel(lastCol - 1, ctx_->outlineRootColumn));
        if (progress.advance() && obs.progressPoint(progress.done(), progress.total()))
            return AbortExcel(), std::nullopt;
        if (hyper && i > 0) {
            if (!linkRow(i, lastCol))
                return std::nullopt;
            if (progress.advance() && obs.progressPoint(progress.done(), progress.total()))
                return AbortExcel(), std::nullopt;
        }
        // For example, i = 1023 commits rows up to sheet row a + 1024.
        if (i % kCommitRows == kCommitRows - 1)
            ws.commitRows(a + u32(i) + 1);
    }
    obs.progressEnded(false);

    if (!streamed)
        formatTable(table);
    ws.autoFit(table);
    if (b > 0)
        ws.setColumnWidth(1, b, ws.columnWidth(b + 1));
    // The header row, s/n and D/F stay in view.
    if (o.freezeHeader)
        ws.freezePanes(a + 2, b + 3);
    if (o.autoFilter && !streamed)
        ws.setAutoFilter(table);
    // A title row inside the table writes over its cell, so it comes after the table.
    if (o.titleWanted() && !(streamed && titleAbove))
        ws.putValue2(u32(static_cast<std::size_t>(o.titleRow)) + 1, b + 1,
                     workbook_->ownText(ctx_->searchRoot), NumberFormat::Text);
    // The date line goes under the table only on the last part.
    if (o.dateLine && sheet.lastPart)
        ws.putValue2(a + u32(rows) + 1, b + 1, workbook_->ownText(ctx_->dateLine), NumberFormat::Text);
    obs.progressEnded(true);
    return name;
}

void ExcelBackend::nameExpandedSheet(const std::string& name) {
    // previousName_ holds the wanted name even when the rename fails; expandedName_ reads the name
    // the sheet actually has.
    previousName_ = name;
    try {
        sheet_->setName(name);
    } catch (const ExcelError&) {
        // Only a search root typed as a bare reserved or empty name gets here.
        ctx_->observer->message("Sheet名が変更できませんでした");
    }
    expandedName_ = sheet_->name();
}

bool ExcelBackend::nextSheet() {
    // The counter advances even when the name is skipped, so a skipped name is never tried again.
    // This always returns true.
    std::string name = "Sheet" + std::to_string(sheetCounter_++);
    Worksheet* next = nullptr;
    try {
        Worksheet& found = workbook_->item(name);
        // A sheet this transfer already wrote and named like that is never written over.
        if (std::find(usedSheets_.begin(), usedSheets_.end(), &found) == usedSheets_.end())
            next = &found;
    } catch (const ExcelError&) {
    }
    if (!next)
        next = &workbook_->addAfter(*sheet_);
    sheet_ = next;
    usedSheets_.push_back(next);
    return true;
}

// Writes grid rows m to e - 1 and grid columns from l on, with a 1-based s/n column and the header
// at row a + 1.
bool ExcelBackend::writeSplitSheet(const SplitSheetLayout& sheet) {
    const TransferTable& t = *ctx_->table;
    const TransferOptions& o = ctx_->options;
    TransferObserver& obs = *ctx_->observer;
    Worksheet& ws = *sheet_;
    const std::size_t C = t.columnCount(), l = sheet.l, m = sheet.m, e = sheet.e;
    const std::size_t g = e - m;
    const std::uint32_t a = u32(static_cast<std::size_t>(sheet.a)),
                        b = u32(static_cast<std::size_t>(sheet.b));
    const bool hyper = o.linksOnSplitSheets();
    // Progress counts across all split sheets, and this sheet starts counting at m - 1.
    const std::size_t total = ctx_->rowCountField;

    obs.progressStarted(total);
    ws.putValue2(a + 1, b + 1, "s/n", NumberFormat::Text);
    for (std::size_t k = 0; l + k < C; ++k)
        if (std::string_view h = t.cell(l + k, 0); !h.empty())
            cellWrite(a + 1, b + 2 + u32(k), h, NumberFormat::Text);

    const std::size_t X = o.extraColumns.size();
    // Sheet columns from b + 1 on (1-based): column b + 1 + k holds split-sheet column k.
    const SplitColumns cols = splitColumns(t, l, m, e, X);
    const std::uint32_t extraCol = b + 1 + u32(cols.extras);
    if (X > 0)
        writeExtras(a + 1, extraCol, 0);
    // For each row, the grid column of its last non-empty cell, or kNone when there is none.
    std::vector<std::size_t> lastGrid(g, kNone);
    const std::uint32_t maxcol = u32(cols.maxcol) + 1;
    // The step count doubles when links are wanted, because they take a second pass.
    ProgressCounter progress(g * (hyper ? 2 : 1), hyper, progressStep(g), m - 1, total);
    for (std::size_t q = m; q < e; ++q) {
        const std::uint32_t row = a + 2 + u32(q - m);
        ws.putNumber(row, b + 1, static_cast<std::int64_t>(q - m + 1), NumberFormat::Number);
        for (std::size_t k = 0; l + k < C; ++k) {
            std::string_view text = t.cell(l + k, q);
            if (text.empty())
                continue;
            cellWrite(row, b + 2 + u32(k), text, NumberFormat::Text);
            lastGrid[q - m] = l + k;
        }
        if (X > 0)
            writeExtras(row, extraCol, q);
        if (o.outline && lastGrid[q - m] != kNone)
            ws.setOutlineLevel(row, outlineLevel(lastGrid[q - m], l));
        if (progress.advance() && obs.progressPoint(progress.done(), progress.total()))
            return AbortExcel();
    }
    if (hyper) {
        for (std::size_t q = m; q < e; ++q) {
            const std::size_t lg = lastGrid[q - m];
            if (lg != kNone) {
                const std::uint32_t row = a + 2 + u32(q - m);
                const std::uint32_t entryCol = b + 2 + u32(lg - l);
                std::string_view target = linkTarget(q);
                // Only the sheet's first row, when its entry lies at sheet column 4 or later with
                // a grid column left of it, also links that left cell to the target's folder.
                if (q == m && o.rootLink && entryCol >= 4 && lg > l) {
                    std::string_view left = t.cell(lg - 1, q);
                    std::string folder = linkFolderPart(target);
                    if (!left.empty() && !folder.empty() && !linkCell(row, entryCol - 1, left, folder, true))
                        return false;
                }
                if (!linkCell(row, entryCol, t.cell(lg, q), target, true))
                    return false;
            }
            if (progress.advance() && obs.progressPoint(progress.done(), progress.total()))
                return AbortExcel();
        }
    }
    obs.progressEnded(false);

    formatTable({a + 1, b + 1, a + u32(g) + 1, b + 1 + u32(cols.right)});
    ws.autoFit({a + 1, b + 1, a + u32(g) + 2, b + maxcol});
    if (X > 0)
        ws.autoFit({a + 1, extraCol, a + u32(g) + 1, extraCol + u32(X) - 1});
    // The header row and the row numbers stay in view.
    if (o.freezeHeader)
        ws.freezePanes(a + 2, b + 2);
    if (o.autoFilter)
        ws.setAutoFilter({a + 1, b + 1, a + u32(g) + 1, b + 1 + u32(cols.lastUsed)});
    if (b > 0)
        ws.setColumnWidth(1, b, ws.columnWidth(b + 1));
    // The columns after the last used one, up to the table's right edge, are cleared and given a
    // medium left border.
    if (cols.spare) {
        const Range spare{a + 1, b + 2 + u32(cols.lastUsed), a + u32(g) + 1, b + 1 + u32(cols.right)};
        ws.clear(spare);
        ws.setBorder(spare, EdgeLeft, kLineContinuous, kWeightMedium, kColorAutomatic);
    }
    if (o.titleWanted())
        ws.putValue2(u32(static_cast<std::size_t>(o.titleRow)) + 1, b + 1,
                     workbook_->ownText(sheet.rawGroupName), NumberFormat::Text);
    if (o.dateLine)
        ws.putValue2(a + u32(g) + 2, b + 1, workbook_->ownText(ctx_->dateLine), NumberFormat::Text);
    return true;
}

SheetNaming ExcelBackend::nameSplitSheet(const std::string& name, const std::string& fallback) {
    // Tries name, then fallback. previousName_ keeps the last name tried, even when both are
    // refused.
    try {
        previousName_ = name;
        sheet_->setName(name);
        return SheetNaming::Named;
    } catch (const ExcelError&) {
    }
    try {
        previousName_ = fallback;
        sheet_->setName(fallback);
        return SheetNaming::Fallback;
    } catch (const ExcelError&) {
    }
    ctx_->observer->message("Sheet名が変更できませんでした");
    return SheetNaming::Refused;
}

bool ExcelBackend::finish() {
    TransferObserver& obs = *ctx_->observer;
    const TransferOptions& o = ctx_->options;
    obs.progressEnded(true);
    const std::optional<std::string> path =
        hooks_.chooseFor(suggestedWorkbookName(ctx_->searchRoot), o.hyperlinks, ctx_->linkBase);
    // No path means the save was cancelled: the workbook is dropped unsaved.
    if (!path) {
        workbook_.reset();
        connected_ = false;
        obs.status("ブックの保存を取り消しました（転送結果は破棄されました）");
        return false;
    }
    std::size_t skipped = 0;
    // Skipped links are totalled over every sheet before the workbook is dropped.
    for (std::size_t i = 0; i < workbook_->count(); ++i)
        skipped += workbook_->sheet(i).skippedLinks();
    if (std::string err = workbook_->save(*path); !err.empty()) {
        workbook_.reset();
        connected_ = false;
        obs.message("ブックを保存できませんでした\r\n" + err);
        // Without it the status line would still say the transfer is under way.
        obs.status("ブックを保存できませんでした（転送結果は破棄されました）");
        return false;
    }
    workbook_.reset();
    savedPath_ = *path;
    skippedLinks_ = skipped;
    if (skipped > 0)
        obs.message("ハイパーリンク " + std::to_string(skipped) +
                    " 件は設定できませんでした\r\n(リンク先がないか、1 シート 65,530 件または"
                    "リンク先 2,079 文字の上限を超えています)");
    // The file is opened only after a successful save, and only when the hook is set.
    if (hooks_.openFile)
        hooks_.openFile(savedPath_);
    return true;
}

} // namespace darvick::transfer::excel
