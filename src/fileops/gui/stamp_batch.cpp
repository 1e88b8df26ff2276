/*
 * Runs applyStampBatch on a worker thread while a modal progress dialog keeps the GUI thread's
 * event loop going. All three helpers share one atomic stop flag that lives on runStampBatch's
 * stack. It is set by the dialog's stop button and Escape, by a Close event on the parent window
 * and by the return from exec, and the worker reads it through the observer. Progress updates and
 * the final close reach the dialog only through ui::postTo, so the worker never touches a widget
 * directly. The worker is joined before any of these locals go out of scope, and an exception it
 * threw is rethrown on the caller's thread.
 */
#include "fileops/gui/stamp_batch.h"

#include "ui/cross_thread.h"
#include "ui/japanese.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <thread>

namespace darvick::fileops {
namespace {

class BatchProgress final : public QDialog {
public:
    // The title bar has no close button and closeEvent is ignored, so the dialog ends only through
    // finish; stopping just sets the flag, and the window waits for the worker to post finish.
    BatchProgress(QWidget* parent, std::atomic<bool>& stop) : QDialog(parent), stop_(stop) {
        setObjectName(QStringLiteral("StampBatchProgress"));
        setWindowTitle(QString::fromUtf8(ui::kApplicationTitle));
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setModal(true);
        auto* label = new QLabel(QStringLiteral("タイムスタンプを変更しています"), this);
        file_ = new QLabel(this);
        file_->setObjectName(QStringLiteral("StampBatchFile"));
        file_->setMinimumWidth(360);
        bar_ = new QProgressBar(this);
        auto* stopButton = new QPushButton(QStringLiteral("処理中止"), this);
        stopButton->setObjectName(QStringLiteral("StampBatchStop"));
        stopButton->setAutoDefault(false);
        // The first click sets the flag and disables the button, so further clicks change nothing.
        connect(stopButton, &QPushButton::clicked, this, [this, stopButton] {
            stop_.store(true);
            stopButton->setEnabled(false);
        });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(stopButton);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(file_);
        layout->addWidget(bar_);
        layout->addLayout(buttons);
    }
    // QProgressBar takes int, so a count or index above INT_MAX is clamped to INT_MAX. The path is
    // elided in the middle to fit the label's current width.
    void setFile(std::size_t index, std::size_t count, const QString& path) {
        bar_->setMaximum(static_cast<int>(std::min<std::size_t>(count, INT_MAX)));
        bar_->setValue(static_cast<int>(std::min<std::size_t>(index, INT_MAX)));
        file_->setText(fontMetrics().elidedText(path, Qt::ElideMiddle, file_->width()));
    }
    // done bypasses the overridden reject, which makes this the only call that ends exec.
    void finish() { QDialog::done(QDialog::Accepted); }
    // Escape stops the batch like the button; the window closes once the worker has ended.
    void reject() override { stop_.store(true); }

protected:
    // Ignoring every close request keeps the window open until the worker has finished.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    std::atomic<bool>& stop_;
    QLabel* file_;
    QProgressBar* bar_;
};

class Progress final : public StampBatchObserver {
public:
    Progress(BatchProgress& dialog, std::atomic<bool>& stop) : dialog_(dialog), stop_(stop) {}
    // Runs on the worker thread, the only thread that touches shown_. The first file is always
    // shown; after that, a file is posted only when 30 ms have passed since the last one posted,
    // so starts at 0, 10, 25 and 40 ms post the files at 0 and 40 ms. The path is copied into a
    // QString before posting because the reference may not outlive this call.
    void fileStarted(std::size_t index, std::size_t count, const std::string& path) override {
        auto now = std::chrono::steady_clock::now();
        if (index != 0 && now - shown_ < std::chrono::milliseconds(30))
            return;
        shown_ = now;
        BatchProgress* dialog = &dialog_;
        QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
        ui::postTo(dialog, [dialog, index, count, text] { dialog->setFile(index, count, text); });
    }
    bool stopRequested() override { return stop_.load(); }

private:
    BatchProgress& dialog_;
    std::atomic<bool>& stop_;
    std::chrono::steady_clock::time_point shown_{};
};

// The main window's close ends the batch: the program is about to end.
class CloseWatch final : public QObject {
public:
    explicit CloseWatch(std::atomic<bool>& stop) : stop_(stop) {}
    // A Close event on the watched window sets the flag. The base result (no filtering) is
    // returned, so the close itself still goes ahead.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            stop_.store(true);
        return QObject::eventFilter(watched, event);
    }

private:
    std::atomic<bool>& stop_;
};

} // namespace

// Blocks until the worker has ended. The modal dialog keeps the rest of the program from taking
// input while the worker runs.
StampBatchResult runStampBatch(QWidget* parent, const std::vector<std::string>& paths,
                               const StampRequest& request) {
    std::atomic<bool> stop{false};
    BatchProgress dialog(parent, stop);
    Progress progress(dialog, stop);
    CloseWatch closeWatch(stop);
    // The close watch is only installed when there is a parent, and it is removed again before
    // returning.
    if (parent)
        parent->installEventFilter(&closeWatch);
    StampBatchResult result;
    std::exception_ptr failure;
    // Captures the locals by reference, which is sound only because join comes before any of them
    // is destroyed.
    std::thread worker([&] {
        try {
            result = applyStampBatch(paths, request, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted after result or failure has been written, so when exec returns, the worker's
        // outcome is already stored.
        ui::postTo(&dialog, [&dialog] { dialog.finish(); });
    });
    dialog.exec();
    // The dialog also returns when the program quits during the batch: the worker is stopped then.
    stop.store(true);
    worker.join();
    if (parent)
        parent->removeEventFilter(&closeWatch);
    // Rethrown only after the event filter has been removed and the worker joined.
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace darvick::fileops
