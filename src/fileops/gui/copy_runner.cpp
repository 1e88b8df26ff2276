#include "fileops/gui/copy_runner.h"

#include "ui/cross_thread.h"
#include "ui/japanese.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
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

// Called on the worker: questions go to the window's thread and wait for their answer.
class Bridge final : public LevelCopyObserver {
public:
    Bridge(CopyProgress& dialog, FileOpsPrompts& prompts) : dialog_(dialog), prompts_(prompts) {}

    void copyFailed(const std::string& message) override {
        QString text = QFile::decodeName(message.c_str());
        ui::callAndWait(&dialog_, [this, text] { prompts_.message(&dialog_, text); });
    }
    void rowStarted(std::size_t row, std::size_t rows) override {
        auto now = std::chrono::steady_clock::now();
        if (row != rows && now - shown_ < std::chrono::milliseconds(30))
            return;
        shown_ = now;
        CopyProgress* dialog = &dialog_;
        ui::postTo(dialog, [dialog, row, rows] { dialog->setRow(row, rows); });
    }

private:
    CopyProgress& dialog_;
    FileOpsPrompts& prompts_;
    std::chrono::steady_clock::time_point shown_{};
};

} // namespace

LevelCopyResult runLevelCopy(QWidget* parent, FileOpsPrompts& prompts, const Grid& grid,
                             const SearchResult& list, std::size_t column, const LevelCopyOptions& options,
                             const std::string& destination) {
    CopyProgress dialog(parent);
    Bridge bridge(dialog, prompts);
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
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace darvick::fileops
