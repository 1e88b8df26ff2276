#include "explore/gui/tree_walk.h"

#include "app/DarvickMain.h"
#include "explore/gui/path_list_model.h"
#include "explore/gui/search_conditions.h"
#include "explore/list_export.h"
#include "explore/walk.h"
#include "platform/path_rules.h"
#include "ui/cross_thread.h"
#include "ui/messages.h"
#include "ui/stop_confirm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

namespace darvick::ui {

// What the worker and the window share while a walk runs.
struct TreeWalkCommand::Shared {
    std::mutex mutex;
    std::string base; // the folder being read
    bool baseChanged = false;
    SearchResult result;
};

namespace {

TreeWalkCommand::FolderHook& folderHook() {
    static TreeWalkCommand::FolderHook hook;
    return hook;
}

class WindowWalkObserver : public WalkObserver {
public:
    WindowWalkObserver(std::atomic<bool>& stop, std::mutex& mutex, std::string& base, bool& changed)
        : stop_(stop), mutex_(mutex), base_(base), changed_(changed) {}
    void folderEntered(std::string_view base) override {
        {
            std::lock_guard lock(mutex_);
            base_.assign(base);
            changed_ = true;
        }
        if (folderHook())
            folderHook()(base);
    }
    // A request is honoured once and then cleared, so the next walk starts clean.
    bool stopRequested() override { return stop_.exchange(false); }

private:
    std::atomic<bool>& stop_;
    std::mutex& mutex_;
    std::string& base_;
    bool& changed_;
};

constexpr int kStatusIntervalMs = 30;

} // namespace

void TreeWalkCommand::setFolderHookForTests(FolderHook hook) {
    folderHook() = std::move(hook);
}

TreeWalkCommand::TreeWalkCommand(TFrmNomvar& w) : QObject(&w), w_(w), shared_(std::make_shared<Shared>()) {
    statusTimer_.setInterval(kStatusIntervalMs);
    connect(&statusTimer_, &QTimer::timeout, this, &TreeWalkCommand::showProgress);
    connect(w.action("BrowsTree"), &QAction::triggered, this, &TreeWalkCommand::BrowsTreeExecute);
    connect(w.action("P_Stop"), &QAction::triggered, this, &TreeWalkCommand::P_StopExecute);
    connect(w.action("TreeListSave"), &QAction::triggered, this, &TreeWalkCommand::TreeListSaveExecute);
    connect(w.action("TreeListSaveWD"), &QAction::triggered, this, &TreeWalkCommand::TreeListSaveWDExecute);
    connect(w.stopDialog(), &TOKRightDlg::stopConfirmed, this, [this] {
        w_.action("P_Stop")->setEnabled(false);
        w_.control<QLabel>("Label12")->hide();
    });
}

TreeWalkCommand::~TreeWalkCommand() {
    // The window is going away: stop the walk and wait for it, so it never writes into freed state.
    if (worker_.joinable()) {
        w_.runState().stopFlag.store(true);
        worker_.join();
    }
}

void TreeWalkCommand::BrowsTreeExecute() {
    if (running())
        return;
    auto* edit3 = w_.control<QLineEdit>("Edit3");
    if (edit3->text().isEmpty()) {
        showMessage(&w_, MessageKind::Information,
                    "プログラムで利用できない探索位置が設定されています\r\nストレージ(記憶域)"
                    "を探索位置としてください");
        return;
    }
    SearchConditionsArea* area = w_.searchConditions();
    SearchConditions c = area->conditions();
    // Malformed masks are named before anything changes, and the walk does not start.
    if (auto bad = malformedMasks(c); !bad.empty()) {
        showMessage(&w_, MessageKind::Warning, QString::fromStdString(malformedMasksMessage(bad)));
        return;
    }

    RunState& st = w_.runState();
    QWidget* list = w_.control("JvListBox1");
    QWidget* panel10 = w_.control("Panel10");
    QWidget* panel16 = w_.control("Panel16");
    QWidget* grid = w_.control("JvStringGrid1");
    for (QWidget* x : {list, panel10, panel16, grid})
        x->setEnabled(false);
    for (const char* n : {"TrnsGrid", "TrnsBook", "BrowsTree"})
        w_.action(n)->setEnabled(false);
    w_.control<QLineEdit>("Edit5")->clear();
    emit walkStarted();
    st.lyCpyFlg = w_.control<QWidget>("CheckBox9")->property("checked").toBool();
    w_.setStatusText("ツリー探索中です");
    w_.control<QTabWidget>("PageControl2")->setCurrentIndex(0);

    w_.searchListModel()->setList(nullptr);
    st.search = SearchResult{};
    w_.control<QLineEdit>("Edit4")->clear();

    if (c.root.empty()) {
        w_.setStatusText("探索位置が入力されていません");
        enableAfterWalk();
        return;
    }
    // The workbook's extra columns take their values from the attribute records as well.
    const QWidget* extras = w_.control<QWidget>("ExtraColumns");
    c.withAttributes = st.lyCpyFlg || (extras && !extras->property("columns").toString().isEmpty());

    st.stopFlag.store(false);
    st.operationRunning = true;
    w_.action("P_Stop")->setEnabled(true);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->base.clear();
        shared_->baseChanged = false;
        shared_->result = SearchResult{};
    }
    statusTimer_.start();
    auto shared = shared_;
    std::atomic<bool>* stop = &st.stopFlag;
    QPointer<TreeWalkCommand> self(this);
    worker_ = std::thread([shared, stop, c = std::move(c), self] {
        WindowWalkObserver observer(*stop, shared->mutex, shared->base, shared->baseChanged);
        SearchResult r = walkTree(c, observer);
        {
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(r);
        }
        // Queued to the window's thread; dropped when the window went away first.
        ui::postTo(self.data(), [self] {
            if (self)
                self->finish();
        });
    });
}

void TreeWalkCommand::showProgress() {
    std::string base;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->baseChanged)
            return;
        shared_->baseChanged = false;
        base = shared_->base;
    }
    w_.setStatusText("ツリー探索中です -- " +
                     QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())));
}

void TreeWalkCommand::enableAfterWalk() {
    w_.action("BrowsTree")->setEnabled(true);
    for (const char* n : {"JvListBox1", "Panel10", "Panel16"})
        w_.control(n)->setEnabled(true);
}

void TreeWalkCommand::finish() {
    if (worker_.joinable())
        worker_.join();
    statusTimer_.stop();
    RunState& st = w_.runState();
    {
        std::lock_guard lock(shared_->mutex);
        st.search = std::move(shared_->result);
        shared_->result = SearchResult{};
    }
    st.operationRunning = false;
    w_.action("P_Stop")->setEnabled(false);
    w_.searchListModel()->setList(&st.search.paths);
    if (st.search.stopped) {
        w_.setStatusText("ツリー探索を中断しました");
        enableAfterWalk();
        emit walkFinished(true);
        return;
    }
    const std::size_t n = st.search.paths.size();
    w_.control<QLineEdit>("Edit4")->setText(QString::number(n));
    for (const char* a : {"TreeListSave", "TreeListSaveWD", "TrnsGrid"})
        w_.action(a)->setEnabled(n > 0);
    w_.setStatusText(n > 0 ? "ツリー探索が完了しました" : "探索データはありません");
    enableAfterWalk();
    emit walkFinished(false);
}

void TreeWalkCommand::P_StopExecute() {
    w_.setStatusText(QString());
    w_.stopDialog()->showModeless();
}

void TreeWalkCommand::TreeListSaveExecute() {
    saveList(false);
}

void TreeWalkCommand::TreeListSaveWDExecute() {
    saveList(true);
}

void TreeWalkCommand::saveList(bool withDates) {
    RunState& st = w_.runState();
    SaveDialogRequest request;
    request.folder = st.datPath;
    request.filter = "*.txt(utf8) (*.txt);;*.*(全て) (*)";
    request.suffix = "txt";
    const QString file = askSaveFileName(&w_, request);
    if (file.isEmpty()) {
        st.datPath.clear();
        return;
    }
    if (QString refused = specialTargetText(file); !refused.isEmpty()) {
        showMessage(&w_, MessageKind::Error, "ファイルを保存できませんでした\n" + refused);
        return;
    }
    const std::string target = file.toUtf8().toStdString();
    std::size_t undated = 0;
    if (std::string err = saveSearchList(target, st.search, withDates, &undated); !err.empty()) {
        showMessage(&w_, MessageKind::Error,
                    "ファイルを保存できませんでした\n" + QString::fromStdString(err));
        return;
    }
    if (undated > 0)
        w_.setStatusText(QString::fromStdString(undatedEntriesStatusText(undated)));
    st.datPath = QString::fromStdString(std::string(paths::folderPart(target)));
}

} // namespace darvick::ui
