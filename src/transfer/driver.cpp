#include "transfer/driver.h"

#include "transfer/sheet_layout.h"

namespace darvick::transfer {

TransferOutcome runTransfer(SpreadsheetBackend& backend, const TransferContext& ctx) {
    const TransferTable& table = *ctx.table;
    const TransferOptions& o = ctx.options;
    TransferObserver& observer = *ctx.observer;

    if (auto problem = tableFitProblem(table.rowCount(), table.columnCount(), o, backend.limits())) {
        observer.message(*problem);
        return TransferOutcome::Refused;
    }
    if (!backend.open(ctx))
        return TransferOutcome::OpenFailed;

    auto name = backend.writeExpandedSheet({o.rowPos, o.columnPos});
    if (!name)
        return TransferOutcome::WriterFailed;
    backend.nameExpandedSheet(*name);

    if (o.splitSheets) {
        if (splitPositionTooLarge(o.splitPos, table.columnCount())) {
            observer.message(kSplitTooLargeMessage);
            backend.abort();
            return TransferOutcome::SplitTooLarge;
        }
        const std::size_t l = static_cast<std::size_t>(o.splitPos) + 2;
        observer.progressStarted(ctx.rowCountField);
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
