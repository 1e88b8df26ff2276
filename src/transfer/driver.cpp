/*
 * Runs a transfer on a back end in a fixed order: fit checks, opening, the expanded table over as
 * many sheets as its rows need, one sheet per split group, then the finish. Only a table too wide
 * is refused before opening; a table only too long is cut into parts of rowsPerPart rows. A
 * failing writer returns at once, and finish is then never called.
 */
#include "transfer/driver.h"

#include "transfer/sheet_layout.h"

#include <algorithm>

namespace darvick::transfer {

TransferOutcome runTransfer(SpreadsheetBackend& backend, const TransferContext& ctx) {
    const TransferTable& table = *ctx.table;
    const TransferOptions& o = ctx.options;
    TransferObserver& observer = *ctx.observer;

    const SheetLimits limits = backend.limits();
    const std::size_t R = table.rowCount();
    const std::size_t columns = table.columnCount() + o.extraColumns.size();
    // Only a table too wide is refused; a long one goes on over further sheets.
    auto problem = tableFitProblem(R, columns, o, limits);
    // Too long: the whole table fails to fit while a single row of it fits, so only its length is
    // the trouble.
    const bool tooLong = problem && !tableFitProblem(std::min<std::size_t>(R, 1), columns, o, limits);
    if (problem && !tooLong) {
        observer.message(*problem);
        return TransferOutcome::Refused;
    }
    // When everything fits, R - 1 rows from row 1 reach exactly R, so the loop below makes one
    // part.
    const std::size_t perPart = tooLong ? rowsPerPart(o, limits) : (R > 0 ? R - 1 : 0);
    // Split sheets do not go on over further sheets: a group longer than a sheet is refused up front.
    if (tooLong && o.splitSheets && !splitPositionTooLarge(o.splitPos, table.columnCount())) {
        // Only checked when the split position is usable; an unusable one is reported after the
        // expanded sheets exist, and they are then dropped.
        for (const SplitGroup& g : splitGroups(table, static_cast<std::size_t>(o.splitPos) + 2))
            if (g.e - g.m > perPart) {
                observer.message("分割シート「" + g.rawName +
                                 "」が大きすぎて 1 枚のシートに収まりません\r\n"
                                 "何も転送していません");
                return TransferOutcome::Refused;
            }
    }
    if (!backend.open(ctx))
        return TransferOutcome::OpenFailed;

    std::string firstName;
    std::size_t part = 1;
    // Part 1 always runs, even for an empty table. With R = 250 and perPart = 100, first and end
    // go 1/101, 101/201, 201/250, and end >= R stops the loop.
    for (std::size_t first = 1; part == 1 || first < R; first += perPart, ++part) {
        const std::size_t end = std::min(R, first + perPart);
        if (part > 1 && !backend.nextSheet())
            return TransferOutcome::WriterFailed;
        auto name = backend.writeExpandedSheet({o.rowPos, o.columnPos, first, end, end >= R});
        if (!name)
            return TransferOutcome::WriterFailed;
        // The first part's name is the base for every later part's name.
        if (part == 1) {
            firstName = *name;
            backend.nameExpandedSheet(*name);
        } else {
            std::string partName = partSheetName(firstName, part);
            backend.nameSplitSheet(partName, fallbackSheetName(partName, first));
        }
        if (end >= R)
            break;
    }

    if (o.splitSheets) {
        // Checked only now, so abort drops the expanded sheets already written.
        if (splitPositionTooLarge(o.splitPos, table.columnCount())) {
            observer.message(kSplitTooLargeMessage);
            backend.abort();
            return TransferOutcome::SplitTooLarge;
        }
        const std::size_t l = static_cast<std::size_t>(o.splitPos) + 2;
        observer.progressStarted(ctx.rowCountField);
        // A false return from the callback stops the scan and leaves written false.
        bool written = scanSplitGroups(table, l, [&](const SplitGroup& g) {
            if (!backend.nextSheet())
                return false;
            if (!backend.writeSplitSheet({o.rowPos, o.columnPos, g.rawName, l, g.m, g.e}))
                return false;
            std::string sheetName = cleanSheetName(g.rawName);
            backend.nameSplitSheet(sheetName, fallbackSheetName(sheetName, g.n));
            return true;
        });
        if (!written)
            return TransferOutcome::WriterFailed;
    }
    if (!backend.finish())
        return TransferOutcome::FinishFailed;
    return TransferOutcome::Completed;
}

} // namespace darvick::transfer
