#pragma once
// The window side of the spreadsheet transfer: TrnsBookExecute (the transfer on a worker thread, with
// the window's areas disabled, the window kept on top, status texts, progress and the stop request),
// CloseSpreadShtExecute, and the handlers of the transfer options. The object is a child of the main
// window named "TransferCommands".

#include "transfer/backend.h"
#include "transfer/backend_factory.h"
#include "transfer/driver.h"
#include "transfer/transfer_inputs.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace darvick::ui {
class WindowHost;
}

namespace darvick::transfergui {

class TransferCommands : public QObject {
    Q_OBJECT
public:
    explicit TransferCommands(ui::WindowHost& window);
    ~TransferCommands() override;

    // Makes the back ends instead of transfer::makeBackend (tests run the office headless in a folder
    // of their own). A kind it cannot make (null) makes the transfer say so.
    void setBackendFactory(transfer::BackendFactory factory) { factory_ = std::move(factory); }
    bool running() const { return running_; }
    // The window is closing: a running transfer is asked to stop and waited for.
    void abandon();

    void TrnsBookExecute();
    void CloseSpreadShtExecute();
    void ComboBox3Change();
    void ComboBox4Change();
    void CheckBox8Click();
    void CheckBox12Click();
    void CheckBox7Click();

    // The relative-link note for the search root in use ("" without one).
    QString relativeLinkNote() const;

signals:
    void transferFinished(int outcome);

private:
    class Observer;
    // The window's commands and areas off, the relative-link note and the status text.
    void showTransferStarting();
    // The options, the table and the facts of this run, with a new observer.
    void makeInputs(const transfer::TransferOptions& o);
    // The back end's part of TrnsBookExecute, on a worker thread.
    void startTransfer();
    // startTransfer without the refusal: false when the build has no back end of the kind chosen.
    bool launchTransfer();
    // Says that the back end chosen is not in this build and ends the run.
    void refuseUnavailable();
    // Keeps the back end of kind when it can serve again, else lets the old one go and makes a new one
    // (none when the build lacks it).
    void useBackend(transfer::BackendKind kind);
    // Extra columns chosen after a walk that read no attributes: read them on a worker thread (with
    // the progress bar, stoppable), then transfer.
    void readAttributesThenTransfer();
    void endStoppedBeforeTransfer();
    void finishRun(transfer::TransferOutcome outcome);
    void setAreasEnabled(bool on);
    void setStayOnTop(bool on);
    QString searchRootText() const;
    // Opens the workbook the run saved, saying where it lies when no program can open it.
    void openSavedBook();

    ui::WindowHost& w_;
    transfer::BackendFactory factory_ = transfer::makeBackend;
    std::unique_ptr<transfer::SpreadsheetBackend> backend_;
    transfer::BackendKind backendKind_ = transfer::BackendKind::Excel;
    std::unique_ptr<Observer> observer_;
    std::unique_ptr<transfer::TransferInputs> inputs_;
    std::thread worker_;
    bool running_ = false;
    bool abandoning_ = false; // the window is closing: nothing new is started
    QString savedBook_;       // the workbook the running transfer saved, still to be opened
    QString bookFolder_;      // where the last workbook was saved (kept in the settings)
};

TransferCommands* wireTransferCommands(ui::WindowHost& w);

} // namespace darvick::transfergui
