#include "transfer/gui/transfer_commands.h"

#include "explore/walk.h"
#include "transfer/driver.h"
#include "transfer/sheet_layout.h"
#include "transfer/transfer_inputs.h"
#include "ui/clip_panel.h"
#include "ui/close_watch.h"
#include "ui/cross_thread.h"
#include "ui/extra_columns_chooser.h"
#include "ui/messages.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/window_host.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <chrono>

namespace darvick::transfergui {

namespace {

using ui::qs;
using ui::toStd;

// Where the last workbook was saved: the next save dialog starts there.
constexpr const char* kBookFolderSection = "Condition";
constexpr const char* kBookFolderKey = "BookPath";

// How often the transfer's count is shown. Each showing repaints on the window's thread, whose time the
// writer's compressing threads would otherwise have; ten a second still reads as steady.
constexpr std::chrono::milliseconds kProgressEvery{100};

} // namespace

// Runs on the worker thread; everything it shows is handed to the window's thread. Messages and the
// save dialog wait for the user, progress is merged so that a fast run is not slowed by painting.
class TransferCommands::Observer : public transfer::TransferObserver {
public:
    explicit Observer(TransferCommands& owner) : owner_(owner) {}

    void progressStarted(std::size_t maximum) override {
        post([this, maximum] {
            QProgressBar* bar = owner_.w_.progressBar();
            bar->setRange(0, static_cast<int>(std::min<std::size_t>(maximum, INT32_MAX)));
            bar->setValue(0);
            bar->show();
            if (QAction* stop = owner_.w_.actions().P_Stop; !stop->isEnabled())
                stop->setEnabled(true);
        });
    }
    bool progressPoint(std::size_t done, std::size_t total) override {
        auto now = std::chrono::steady_clock::now();
        if (now - lastShown_ >= kProgressEvery || done == total) {
            lastShown_ = now;
            shownDone_ = done;
            shownTotal_ = total;
            // One showing waits at a time; it shows the latest count when its turn comes.
            if (!showing_.exchange(true))
                post([this] {
                    showing_ = false;
                    const std::size_t d = shownDone_, t = shownTotal_;
                    owner_.w_.setStatusText(qs(transfer::progressText(d, t)));
                    owner_.w_.progressBar()->setValue(static_cast<int>(std::min<std::size_t>(d, INT32_MAX)));
                });
        }
        ui::RunState& st = owner_.w_.runState();
        // The stop question holds the transfer at this step until it is answered.
        st.pause.waitWhileHeld(st.stopFlag);
        return st.stopFlag.exchange(false);
    }
    void progressEnded(bool hide) override {
        post([this, hide] {
            owner_.w_.actions().P_Stop->setEnabled(false);
            if (hide) {
                owner_.w_.progressBar()->hide();
                owner_.w_.progressBar()->setValue(0);
            }
        });
    }
    void status(std::string_view text) override {
        QString t = qs(text);
        post([this, t] { owner_.w_.setStatusText(t); });
    }
    void message(std::string_view text) override {
        QString t = qs(text);
        wait([this, t] { ui::showMessage(owner_.w_.hostWindow(), ui::MessageKind::Information, t); });
    }
    std::optional<std::string> chooseFile(const std::string& name, const std::string& folder) {
        QString chosen;
        wait([&] {
            ui::SaveDialogRequest request;
            request.folder = qs(folder);
            // The same table may go to a web page instead; the type picked here decides.
            request.filter = "Excel ブック (*.xlsx);;Web ページ (*.html)";
            request.suffix = "xlsx";
            request.fileName = qs(name);
            // The dialog must not sit behind the window that is kept on top.
            owner_.setStayOnTop(false);
            chosen = ui::askSaveFileName(owner_.w_.hostWindow(), request);
        });
        if (chosen.isEmpty())
            return std::nullopt;
        return toStd(chosen);
    }
    // Opened once the run has ended, so that a failure to open it is the last word the user sees.
    void openFile(const std::string& path) {
        QString p = qs(path);
        post([this, p] { owner_.savedBook_ = p; });
    }

private:
    template <class F> void post(F f) { ui::postTo(&owner_, std::move(f)); }
    template <class F> void wait(F f) { ui::callAndWait(&owner_, std::move(f)); }

    TransferCommands& owner_;
    std::chrono::steady_clock::time_point lastShown_{};
    std::atomic<bool> showing_{false};
    std::atomic<std::size_t> shownDone_{0}, shownTotal_{0};
};

TransferCommands::TransferCommands(ui::WindowHost& window) : QObject(window.hostWindow()), w_(window) {
    setObjectName("TransferCommands");
    bookFolder_ = qs(w_.settingsFile().readString(kBookFolderSection, kBookFolderKey, ""));
    w_.onSettingsSaving(this, [this](IniFile& ini) {
        ini.writeString(kBookFolderSection, kBookFolderKey, toStd(bookFolder_));
    });
}

TransferCommands::~TransferCommands() {
    abandon();
}

void TransferCommands::abandon() {
    abandoning_ = true;
    if (worker_.joinable()) {
        w_.runState().stopFlag = true;
        // A worker waiting for a message box or the save dialog needs this thread: answer what is queued.
        while (running_ && worker_.joinable()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!running_)
                break;
        }
        if (worker_.joinable())
            worker_.join();
    }
}

void TransferCommands::setAreasEnabled(bool on) {
    for (QWidget* area : {w_.controls().Panel10, w_.controls().Panel16})
        area->setEnabled(on);
}

void TransferCommands::setStayOnTop(bool on) {
    QWidget* window = w_.hostWindow();
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        window->show();
}

QString TransferCommands::searchRootText() const {
    if (w_.runState().locNum == 2)
        return w_.controls().Edit3->text();
    return w_.controls().ComboBox5->currentText();
}

QString TransferCommands::relativeLinkNote() const {
    return qs(transfer::relativeLinkNote(toStd(searchRootText())));
}

void TransferCommands::TrnsBookExecute() {
    if (running_ || !w_.runState().grid)
        return;
    const transfer::TransferOptions o = transfer::transferOptionsFrom(w_.currentConditions());
    w_.runState().stopFlag = false;
    const int prgNum = w_.runState().prgNum;
    const bool writes = prgNum == 1 || prgNum == 2;
    bool launched = false;
    if (writes) {
        savedBook_.clear();
        makeInputs(o);
        const SearchResult& list = w_.runState().search;
        if (transfer::extraColumnsNeedAttributes(o) && list.attrs.size() != list.paths.size()) {
            // The columns were chosen after the walk, which read no attributes then: read them now
            // rather than send the user back to walk again.
            readAttributesThenTransfer();
            launched = true;
        } else {
            launched = launchTransfer();
        }
    }
    // The worker is already under way while the window changes: it reads none of these controls, and
    // what it sends is shown only after this handler, so the window still shows the start first.
    showTransferStarting();
    setStayOnTop(true);
    w_.controls().PageControl2->setCurrentWidget(w_.controls().TabSheet2);
    if (!writes)
        finishRun(transfer::TransferOutcome::Completed);
    else if (!launched)
        refuseUnavailable();
}

void TransferCommands::showTransferStarting() {
    w_.actions().TrnsGrid->setEnabled(false);
    w_.actions().TrnsBook->setEnabled(false);
    w_.actions().BrowsTree->setEnabled(false);
    setAreasEnabled(false);
    auto* label12 = w_.controls().Label12;
    if (w_.controls().CheckBox7->isChecked()) {
        label12->show();
        label12->setText(relativeLinkNote());
    } else {
        label12->clear();
    }
    w_.setStatusText("展開データを転送中です");
    w_.setStatusPanel0Width(w_.controls().RadioGroup3->width());
    w_.progressBar()->hide();
}

void TransferCommands::makeInputs(const transfer::TransferOptions& o) {
    observer_ = std::make_unique<Observer>(*this);
    transfer::TransferFields fields;
    fields.searchRoot = toStd(searchRootText());
    fields.pathField = toStd(w_.controls().ComboBox5->currentText());
    fields.parentField = toStd(w_.controls().Edit3->text());
    fields.rowCountField = w_.controls().Edit5->text().toULongLong();
    inputs_.reset();
    inputs_ = std::make_unique<transfer::TransferInputs>(*w_.runState().grid, w_.runState().search, o,
                                                         std::move(fields), *observer_);
}

void TransferCommands::readAttributesThenTransfer() {
    // The list and the grid stay as they are: the walk and the expansion are disabled while this runs.
    const SearchResult& list = w_.runState().search;
    const Grid& grid = *w_.runState().grid;
    running_ = true;
    w_.runState().operationRunning = true;
    observer_->progressStarted(list.paths.size());
    worker_ = std::thread([this, &list, &grid] {
        auto lastShown = std::chrono::steady_clock::time_point{};
        auto records = readAttributeRecords(list.paths, [&](std::size_t done, std::size_t total) {
            auto now = std::chrono::steady_clock::now();
            if (now - lastShown >= std::chrono::milliseconds(30) || done == total) {
                lastShown = now;
                ui::postTo(this, [this, done, total] {
                    w_.setStatusText(
                        QStringLiteral("追加列の属性を読み込み中です (%1/%2)").arg(done).arg(total));
                    w_.progressBar()->setValue(static_cast<int>(std::min<std::size_t>(done, INT32_MAX)));
                });
            }
            return w_.runState().stopFlag.exchange(false);
        });
        std::shared_ptr<transfer::EntryFacts> facts;
        if (records)
            facts = std::make_shared<transfer::EntryFacts>(transfer::entryFacts(grid, list.paths, *records));
        ui::postTo(this, [this, facts] {
            if (worker_.joinable())
                worker_.join();
            running_ = false;
            w_.runState().operationRunning = false;
            if (!facts || abandoning_) {
                endStoppedBeforeTransfer();
                return;
            }
            inputs_->useFacts(std::move(*facts));
            w_.setStatusText("展開データを転送中です");
            startTransfer();
        });
    });
}

void TransferCommands::endStoppedBeforeTransfer() {
    // Nothing was opened: the connection of an earlier transfer, if any, is left as it was.
    setStayOnTop(false);
    w_.actions().P_Stop->setEnabled(false);
    w_.progressBar()->hide();
    w_.progressBar()->setValue(0);
    w_.setStatusText(QString());
    w_.actions().TrnsGrid->setEnabled(true);
    w_.actions().TrnsBook->setEnabled(true);
    w_.actions().BrowsTree->setEnabled(true);
    w_.runState().stopFlag = false;
    setAreasEnabled(true);
    emit transferFinished(static_cast<int>(transfer::TransferOutcome::WriterFailed));
}

void TransferCommands::startTransfer() {
    if (!launchTransfer())
        refuseUnavailable();
}

void TransferCommands::refuseUnavailable() {
    ui::showMessage(w_.hostWindow(), ui::MessageKind::Warning,
                    QString::fromStdString(transfer::backendUnavailable(backendKind_).japaneseText));
    finishRun(transfer::TransferOutcome::OpenFailed);
}

bool TransferCommands::launchTransfer() {
    useBackend(w_.runState().prgNum == 1 ? transfer::BackendKind::Excel : transfer::BackendKind::Calc);
    if (!backend_)
        return false;
    running_ = true;
    w_.runState().operationRunning = true;
    worker_ = std::thread([this] {
        transfer::TransferOutcome outcome = transfer::runTransfer(*backend_, inputs_->context());
        ui::postTo(this, [this, outcome] {
            if (worker_.joinable())
                worker_.join();
            running_ = false;
            w_.runState().operationRunning = false;
            finishRun(outcome);
        });
    });
    return true;
}

void TransferCommands::useBackend(transfer::BackendKind kind) {
    // A later Calc transfer opens its document in the office that still holds the earlier ones. Any
    // other change of back end only lets go of the office: its documents are the user's.
    const bool reuse = backend_ && backendKind_ == kind && backend_->reusable();
    if (backend_ && !reuse) {
        backend_->leave();
        if (backend_->connected())
            backend_->close();
    }
    if (!reuse) {
        // open() of a reused back end probes its application and starts a new one when it no longer
        // answers.
        transfer::BackendOptions options;
        Observer* obs = observer_.get();
        options.chooseFile = [obs](const std::string& name, const std::string& folder) {
            return obs->chooseFile(name, folder);
        };
        options.openFile = [obs](const std::string& path) { obs->openFile(path); };
        options.dataFolder = toStd(bookFolder_);
        // The office shows the document and stays the user's after the window; the window is Japanese,
        // and so is the office it starts, where its Japanese language pack is installed.
        options.visible = true;
        options.outlivesCaller = true;
        options.uiLocale = "ja-JP";
        options.pageInDialog = true;
        options.darkPage = w_.runState().styleNum == 2;
        backend_ = factory_(kind, std::move(options));
        backendKind_ = kind;
    }
}

void TransferCommands::finishRun(transfer::TransferOutcome outcome) {
    using transfer::TransferOutcome;
    setStayOnTop(false);
    w_.actions().P_Stop->setEnabled(false);
    w_.progressBar()->hide();
    w_.progressBar()->setValue(0);
    switch (outcome) {
    case TransferOutcome::Completed:
        if (backend_)
            w_.actions().CloseSpreadSht->setEnabled(true);
        w_.actions().BrowsTree->setEnabled(true);
        w_.actions().TrnsGrid->setEnabled(true);
        w_.setStatusText("展開データの転送が完了しました");
        if (!savedBook_.isEmpty())
            openSavedBook();
        break;
    case TransferOutcome::FinishFailed:
        // The workbook was dropped; the status text says why. The grid can be transferred again.
        w_.actions().CloseSpreadSht->setEnabled(false);
        w_.actions().TrnsGrid->setEnabled(true);
        w_.actions().TrnsBook->setEnabled(true);
        w_.actions().BrowsTree->setEnabled(true);
        break;
    default: {
        w_.setStatusText(QString());
        w_.actions().CloseSpreadSht->setEnabled(false);
        w_.actions().TrnsGrid->setEnabled(true);
        w_.actions().BrowsTree->setEnabled(true);
        const bool refusedRelative =
            outcome == TransferOutcome::OpenFailed && backend_ && !backend_->relativeLinksPossible();
        if (refusedRelative) {
            // The link list holds relative targets: the grid must be expanded again with absolute
            // links before a transfer can work. The box stays off until Excel is chosen again.
            auto* relative = w_.controls().CheckBox7;
            relative->setChecked(false);
            relative->setEnabled(false);
            w_.actions().TrnsBook->setEnabled(false);
        } else {
            w_.actions().TrnsBook->setEnabled(true);
        }
        break;
    }
    }
    w_.runState().stopFlag = false;
    setAreasEnabled(true);
    emit transferFinished(static_cast<int>(outcome));
}

void TransferCommands::openSavedBook() {
    const QString book = savedBook_;
    savedBook_.clear();
    bookFolder_ = QFileInfo(book).absolutePath();
    const bool page = transfer::backendKindForPath(toStd(book)) == transfer::BackendKind::Html;
    if (ui::openDocument(book, w_.hostWindow())) {
        if (page)
            w_.setStatusText("Web ページを保存してブラウザーで開きました：" + book);
        return;
    }
    // The file is safe on disk; the user must learn where, since nothing shows it.
    if (page) {
        w_.setStatusText("Web ページを保存しました（ブラウザーで開けませんでした）：" + book);
        ui::showMessage(w_.hostWindow(), ui::MessageKind::Information,
                        "Web ページを開くブラウザーが起動できませんでした\r\n保存先：" + book);
        return;
    }
    w_.setStatusText("ブックを保存しました：" + book);
    ui::showMessage(w_.hostWindow(), ui::MessageKind::Information,
                    "ブックを開くプログラムが起動できませんでした\r\n保存先：" + book);
}

void TransferCommands::CloseSpreadShtExecute() {
    if (running_)
        return;
    // Ending the application would drop an unsaved document without a word: ask first (No preselected).
    if (backend_)
        if (std::string question = backend_->closeQuestion();
            !question.empty() && ui::ask(w_.hostWindow(), qs(question), false) != ui::Reply::Yes)
            return;
    w_.controls().Label12->hide();
    w_.setStatusText(QString());
    if (backend_)
        backend_->close();
    w_.actions().BrowsTree->setEnabled(true);
    w_.actions().TrnsGrid->setEnabled(true);
    w_.actions().TrnsBook->setEnabled(false);
    w_.actions().CloseSpreadSht->setEnabled(false);
}

void TransferCommands::ComboBox3Change() {
    if (w_.controls().CheckBox8->isChecked() &&
        w_.controls().ComboBox4->currentIndex() >= w_.controls().ComboBox3->currentIndex())
        ui::showMessage(w_.hostWindow(), ui::MessageKind::Information,
                        "表のタイトル出力行より大きい値を選択してください");
}

void TransferCommands::ComboBox4Change() {
    if (w_.controls().ComboBox4->currentIndex() >= w_.controls().ComboBox3->currentIndex())
        ui::showMessage(w_.hostWindow(), ui::MessageKind::Information,
                        "表の出力行より小さい値を選択してください");
}

void TransferCommands::CheckBox8Click() {
    auto* box = w_.controls().CheckBox8;
    if (box->isChecked() &&
        w_.controls().ComboBox4->currentIndex() >= w_.controls().ComboBox3->currentIndex()) {
        ui::showMessage(w_.hostWindow(), ui::MessageKind::Information,
                        "表のタイトルが表示可能なタイトル開始\nあるいは表開始行を選択してください");
        box->setChecked(false);
    }
}

void TransferCommands::CheckBox12Click() {
    if (w_.controls().CheckBox12->isChecked())
        w_.controls().CheckBox7->setChecked(false);
}

void TransferCommands::CheckBox7Click() {
    if (w_.controls().ComboBox5->currentText().isEmpty())
        return;
    auto* label12 = w_.controls().Label12;
    if (w_.controls().CheckBox7->isChecked()) {
        w_.controls().CheckBox12->setChecked(false);
        label12->setText(relativeLinkNote());
    } else {
        label12->clear();
    }
}

TransferCommands* wireTransferCommands(ui::WindowHost& w) {
    auto* c = new TransferCommands(w);
    // Ends a running transfer before the window and its run state go away.
    new ui::CloseWatch(
        *w.hostWindow(), [c] { c->abandon(); }, c);
    QObject::connect(w.actions().TrnsBook, &QAction::triggered, c, &TransferCommands::TrnsBookExecute);
    QObject::connect(w.actions().CloseSpreadSht, &QAction::triggered, c,
                     &TransferCommands::CloseSpreadShtExecute);
    QObject::connect(w.controls().ComboBox3, &QComboBox::activated, c, &TransferCommands::ComboBox3Change);
    QObject::connect(w.controls().ComboBox4, &QComboBox::activated, c, &TransferCommands::ComboBox4Change);
    QObject::connect(w.controls().CheckBox8, &QCheckBox::clicked, c, &TransferCommands::CheckBox8Click);
    QObject::connect(w.controls().CheckBox12, &QCheckBox::clicked, c, &TransferCommands::CheckBox12Click);
    QObject::connect(w.controls().CheckBox7, &QCheckBox::clicked, c, &TransferCommands::CheckBox7Click);
    return c;
}

} // namespace darvick::transfergui
