#pragma once
// What the transfer driver needs from a spreadsheet application, and what the application side may ask
// of whoever runs the transfer (window or command line). The driver calls a back end in a fixed order:
//   open, writeExpandedSheet, nameExpandedSheet, then per split group nextSheet, writeSplitSheet,
//   nameSplitSheet, and at the end finish; abort whenever the transfer is dropped. A write or a
//   nextSheet that reports failure has already aborted the connection itself.

#include "transfer/transfer_options.h"
#include "transfer/transfer_table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace darvick::transfer {

// Everything the run shows or asks for. Called on the thread that runs the transfer; a window
// implementation forwards to its own thread.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    // A writer begins a sheet: the progress bar is shown with this maximum and the stop command enabled.
    virtual void progressStarted(std::size_t maximum) { (void)maximum; }
    // A progress point: "展開データを転送中です (done/total)". True when the user asked to stop; the
    // writer then aborts the connection and reports failure.
    virtual bool progressPoint(std::size_t done, std::size_t total) {
        (void)done;
        (void)total;
        return false;
    }
    // The writer's pass over the rows is over: the stop command is disabled again; the bar is hidden
    // (and set to 0) when hide is true.
    virtual void progressEnded(bool hide) { (void)hide; }
    // Status bar text (panel 1); empty clears it.
    virtual void status(std::string_view text) { (void)text; }
    // A message the user must read before the run goes on (a modal box in the window, a stderr line in
    // the command line).
    virtual void message(std::string_view text) = 0;
};

// The inputs of one transfer, fixed for the whole run. The table and the texts outlive the back end's
// use of them (the window keeps them unchanged while the transfer runs).
struct TransferContext {
    const TransferTable* table = nullptr;
    TransferOptions options;
    // The search root exactly as typed in the location field in use: the title of the expanded sheet and
    // the source of its name.
    std::string searchRoot;
    // The path field and the parent-folder field as they stand; the root link compares folders with them.
    std::string pathField;
    std::string parentField;
    // The folder relative links start from ("" with absolute links): an application that keeps links
    // absolute inside the document and relative only in the saved file needs it.
    std::string linkBase;
    // The row count field: the progress total of the split sheets.
    std::size_t rowCountField = 0;
    // The complete date line text ("作成日：" + the date), made once so that every sheet shows the same.
    std::string dateLine;
    TransferObserver* observer = nullptr;
    // The values of the extra columns, one per data row; needed only when options.extraColumns is not
    // empty (a missing one leaves those cells empty).
    const EntryFacts* facts = nullptr;
    // The grid column of the folder the expanded sheet's outline depths count from (rootFolderColumn).
    std::size_t outlineRootColumn = 0;
};

struct SheetLimits {
    std::size_t maxRows = 1048576;
    std::size_t maxColumns = 16384;
};

struct ExpandedSheetLayout {
    int a = 0; // start row offset
    int b = 0; // start column offset
    // A table longer than a sheet goes on in parts: each holds the header and grid rows
    // firstRow .. endRow-1 (endRow 0: to the end); the date line goes on the last part only.
    std::size_t firstRow = 1;
    std::size_t endRow = 0;
    bool lastPart = true;
};

struct SplitSheetLayout {
    int a = 0;
    int b = 0;
    std::string rawGroupName; // the group key without a trailing separator: the sheet's title
    std::size_t l = 0;        // split column of the grid (split level index + 2)
    std::size_t m = 0;        // first grid row of the group
    std::size_t e = 0;        // one past the group's last grid row
};

enum class SheetNaming {
    Named,    // the cleaned name was taken
    Fallback, // the application refused it and took the fallback name
    Refused,  // both were refused; the sheet keeps the name the application gave it
};

class SpreadsheetBackend {
public:
    virtual ~SpreadsheetBackend() = default;

    // What one sheet of this application holds; the driver refuses a table too wide for it before
    // anything is opened or written, and continues a table too long on further sheets.
    virtual SheetLimits limits() const = 0;

    // Starts or attaches to the application, makes a new document and its first sheet current.
    // False when that failed; the back end has then told the user and nothing stays open.
    virtual bool open(const TransferContext& context) = 0;

    // The expanded sheet on the current sheet. Empty on failure (the connection is then aborted);
    // otherwise the sheet name, which the driver gives the current sheet with nameExpandedSheet.
    virtual std::optional<std::string> writeExpandedSheet(const ExpandedSheetLayout& sheet) = 0;
    virtual void nameExpandedSheet(const std::string& name) = 0;

    // Makes the next sheet of the document current, adding one when needed. False on failure (aborted).
    virtual bool nextSheet() = 0;

    // One split sheet on the current sheet (grid rows m .. e-1). False on failure (aborted).
    virtual bool writeSplitSheet(const SplitSheetLayout& sheet) = 0;

    // Tries name, then fallback; when both are refused, tells the user "Sheet名が変更できませんでした"
    // and the run goes on.
    virtual SheetNaming nameSplitSheet(const std::string& name, const std::string& fallback) = 0;

    // Hands the finished document to the user (shows it, or stores it where it belongs). False when that
    // did not happen (the user cancelled, or the document could not be stored): the reason has been
    // reported and nothing is claimed as done.
    virtual bool finish() = 0;

    // Drops the document unsaved and ends the connection; safe to call in any state.
    virtual void abort() = 0;

    // The close command after a completed transfer: ends the application's side of the connection.
    virtual void close() = 0;

    // True while a connection is open (between open and abort/close).
    virtual bool connected() const = 0;

    // Starts the application in the background, so that its start overlaps whatever the caller does
    // before the transfer (the walk, the expansion); open() then waits for it. Nothing to start: no-op.
    virtual void prepare() {}

    // The caller goes on without this back end: the application and the documents it shows stay the
    // user's (an office that holds none is ended). Unlike close(), nothing the user sees is lost.
    virtual void leave() {}

    // True when the next transfer of the same kind should go through this back end again (its
    // application still holds the earlier documents); false when every transfer needs a new one.
    virtual bool reusable() const { return false; }

    // What the application or the system said about the last failure, for a one-line report; "" when
    // nothing more is known than the messages already shown.
    virtual std::string lastDetail() const { return {}; }

    // False once open() refused relative links because the application cannot follow them: the caller
    // switches them off before the next transfer.
    virtual bool relativeLinksPossible() const { return true; }

    // The question to ask before close() ends the application while it holds work nobody saved; ""
    // when close() loses nothing.
    virtual std::string closeQuestion() { return {}; }
};

} // namespace darvick::transfer
