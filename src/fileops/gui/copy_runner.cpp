#include "fileops/gui/copy_runner.h"

#include "ui/close_watch.h"
#include "ui/cross_thread.h"
#include "ui/japanese.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace darvick::fileops {
namespace {

// No stop and no close: the copy runs to its end, as it always has; the window only shows it alive.
class CopyProgress final : public QDialog {
public:
    explicit CopyProgress(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("CopyProgress"));
        setWindowTitle(QString::fromUtf8(ui::kApplicationTitle));
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setModal(true);
        auto* label = new QLabel(QStringLiteral("Copy処理中です"), this);
        bar_ = new QProgressBar(this);
        bar_->setMinimumWidth(320);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(bar_);
    }
    void setRow(std::size_t row, std::size_t rows) {
        bar_->setMaximum(static_cast<int>(std::min<std::size_t>(rows, INT32_MAX)));
        bar_->setValue(static_cast<int>(std::min<std::size_t>(row, INT32_MAX)));
    }
    void finish() { QDialog::done(QDialog::Accepted); }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    QProgressBar* bar_;
};

// Called on the worker: questions go to the window's thread and wait for their answer. Once the
// window's event loops have ended (the program is closing) no answer can come: stop() then releases a
// waiting question and ends the copy before its next file.
class Bridge final : public LevelCopyObserver {
public:
    Bridge(CopyProgress& dialog, FileOpsPrompts& prompts) : dialog_(dialog), prompts_(prompts) {}

    void copyFailed(const std::string& message) override {
        auto answered = std::make_shared<bool>(false);
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return;
        }
        QString text = QFile::decodeName(message.c_str());
        ui::postTo(&dialog_, [this, text, answered] {
            prompts_.message(&dialog_, text);
            std::lock_guard lock(mutex_);
            *answered = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return *answered || stopped_; });
    }
    void rowStarted(std::size_t row, std::size_t rows) override {
        auto now = std::chrono::steady_clock::now();
        if (row != rows && now - shown_ < std::chrono::milliseconds(30))
            return;
        shown_ = now;
        CopyProgress* dialog = &dialog_;
        ui::postTo(dialog, [dialog, row, rows] { dialog->setRow(row, rows); });
    }
    bool stopRequested() override {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    CopyProgress& dialog_;
    FileOpsPrompts& prompts_;
    std::chrono::steady_clock::time_point shown_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

} // namespace

LevelCopyResult runLevelCopy(QWidget* parent, FileOpsPrompts& prompts, const Grid& grid,
                             const SearchResult& list, std::size_t column, const LevelCopyOptions& options,
                             const std::string& destination) {
    CopyProgress dialog(parent);
    Bridge bridge(dialog, prompts);
    // The main window's close ends the copy at once: the program is about to end, and a question asked
    // after it would wait for an event loop that is ending.
    std::optional<ui::CloseWatch> closeWatch;
    if (parent)
        closeWatch.emplace(*parent, [&bridge] { bridge.stop(); });
    LevelCopyResult result;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            result = levelCopy(grid, list, column, options, destination, bridge);
        } catch (...) {
            failure = std::current_exception();
        }
        ui::postTo(&dialog, [&dialog] { dialog.finish(); });
    });
    dialog.exec();
    // The dialog also returns when the program quits during the copy (a close, SIGTERM): the worker is
    // then stopped rather than waited for, or it would wait for questions nobody will show.
    bridge.stop();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace darvick::fileops
