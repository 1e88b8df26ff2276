#pragma once
// The transfer run between opening the application and handing over the document: the checks made
// before anything is written, the expanded sheet, the split sheets as the scan closes their groups,
// the sheet names with their fallbacks, and the finish. Window and command line share it; each does
// its own preparation and restoring around it.

#include "transfer/backend.h"

namespace darvick::transfer {

enum class TransferOutcome {
    Completed,     // the document was handed over (finish succeeded)
    Refused,       // the table does not fit a sheet: nothing was opened or written
    OpenFailed,    // the application could not be reached
    SplitTooLarge, // the split level is the last level column or beyond: the document was dropped
    WriterFailed,  // a writer failed or honoured a stop request: the document was dropped
    FinishFailed,  // the document could not be handed over (cancelled, or not stored)
};

// Runs steps 6 to 9 of a transfer on the given back end. Messages and progress go to
// context.observer; nothing is reported as done unless the outcome is Completed.
TransferOutcome runTransfer(SpreadsheetBackend& backend, const TransferContext& context);

} // namespace darvick::transfer
