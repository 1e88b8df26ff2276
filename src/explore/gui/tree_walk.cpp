#include "explore/gui/tree_walk.h"

#include "explore/gui/path_list_model.h"
#include "explore/gui/search_conditions.h"
#include "explore/list_export.h"
#include "explore/walk.h"
#include "platform/path_rules.h"
#include "ui/clip_panel.h"
#include "ui/cross_thread.h"
#include "ui/extra_columns_chooser.h"
#include "ui/messages.h"
#include "ui/pause_gate.h"
#include "ui/stop_confirm.h"
#include "ui/window_host.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

namespace darvick::ui {

// Lines found since the last hand-over, back to back.
struct LineBatch {
    std::string text;
    std::vector<std::size_t> ends;
};

// What the worker and the window share while a walk runs.
struct TreeWalkCommand::Shared {
    std::mutex mutex;
    std::string base; // the folder being read
    bool baseChanged = false;
    // Lines found, in order, not yet shown: only the newest of them, as many as the list shows while
    // the walk runs, so a window that falls behind never has more to copy than it can show.
    std::deque<LineBatch> batches;
    std::size_t queued = 0; // lines in batches
    std::size_t found = 0;  // lines found by the walk so far
    bool dropped = false;   // batches left out since the window last took them
    SearchResult result;
};

namespace {

// Lines are gathered here and handed over in batches, so the walk takes the lock a few times a second
// rather than once a line.
constexpr std::size_t kBatchLines = 4096;
constexpr auto kBatchAge = std::chrono::milliseconds(20);

class WindowWalkObserver : public WalkObserver {
public:
    WindowWalkObserver(std::atomic<bool>& stop, const PauseGate& pause, TreeWalkCommand::Shared& shared,
                       std::function<void(std::string_view)> folderHook, std::size_t liveRows)
        : stop_(stop), pause_(pause), shared_(shared), folderHook_(std::move(folderHook)),
          liveRows_(liveRows) {}
    ~WindowWalkObserver() override { handOver(); }

    void folderEntered(std::string_view base) override {
        {
            std::lock_guard lock(shared_.mutex);
            shared_.base.assign(base);
            shared_.baseChanged = true;
        }
        // A slow folder must not hold back the lines found before it.
        if (!batch_.ends.empty() && std::chrono::steady_clock::now() - lastHandOver_ >= kBatchAge)
            handOver();
        if (folderHook_) {
            handOver();
            folderHook_(base);
        }
    }
    // A request is honoured once and then cleared, so the next walk starts clean. While the stop
    // question is open the walk waits here, its lines so far shown, and goes on with the answer.
    bool stopRequested() override {
        if (pause_.held()) {
            handOver();
            pause_.waitWhileHeld(stop_);
        }
        return stop_.exchange(false);
    }

    void lineAdded(const SearchResult& result, std::size_t index) override {
        batch_.text.append(result.paths[index]);
        batch_.ends.push_back(batch_.text.size());
        if (batch_.ends.size() >= kBatchLines ||
            std::chrono::steady_clock::now() - lastHandOver_ >= kBatchAge)
            handOver();
    }

    void handOver() {
        lastHandOver_ = std::chrono::steady_clock::now();
        if (batch_.ends.empty())
            return;
        const std::size_t lines = batch_.ends.size();
        const std::size_t keep = liveRows_;
        std::lock_guard lock(shared_.mutex);
        shared_.found += lines;
        shared_.queued += lines;
        shared_.batches.push_back(std::move(batch_));
        batch_ = LineBatch{};
        while (shared_.batches.size() > 1 && shared_.queued - shared_.batches.front().ends.size() >= keep) {
            shared_.queued -= shared_.batches.front().ends.size();
            shared_.batches.pop_front();
            shared_.dropped = true;
        }
    }

private:
    std::atomic<bool>& stop_;
    const PauseGate& pause_;
    TreeWalkCommand::Shared& shared_;
    std::function<void(std::string_view)> folderHook_;
    std::size_t liveRows_;
    LineBatch batch_;
    std::chrono::steady_clock::time_point lastHandOver_ = std::chrono::steady_clock::now();
};

constexpr int kStatusIntervalMs = 30;
constexpr int kListIntervalMs = 100;
constexpr int kListIntervalMaxMs = 1000;

} // namespace

TreeWalkCommand::TreeWalkCommand(WindowHost& w, SearchConditionsArea& conditions, PathListModel& listModel,
                                 TOKRightDlg& stopDialog)
    : QObject(w.hostWindow()), w_(w), conditions_(conditions), listModel_(listModel), stopDialog_(stopDialog),
      shared_(std::make_shared<Shared>()) {
    statusTimer_.setInterval(kStatusIntervalMs);
    connect(&statusTimer_, &QTimer::timeout, this, &TreeWalkCommand::showProgress);
    listTimer_.setInterval(kListIntervalMs);
    connect(&listTimer_, &QTimer::timeout, this, &TreeWalkCommand::showFoundLines);
    connect(w.actions().BrowsTree, &QAction::triggered, this, &TreeWalkCommand::BrowsTreeExecute);
    connect(w.actions().P_Stop, &QAction::triggered, this, &TreeWalkCommand::P_StopExecute);
    connect(w.actions().TreeListSave, &QAction::triggered, this, &TreeWalkCommand::TreeListSaveExecute);
    connect(w.actions().TreeListSaveWD, &QAction::triggered, this, &TreeWalkCommand::TreeListSaveWDExecute);
    connect(&stopDialog, &TOKRightDlg::stopConfirmed, this, [this] {
        w_.actions().P_Stop->setEnabled(false);
        w_.controls().Label12->hide();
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
    auto* edit3 = w_.controls().Edit3;
    if (edit3->text().isEmpty()) {
        showMessage(w_.hostWindow(), MessageKind::Information,
                    "プログラムで利用できない探索位置が設定されています\r\nストレージ(記憶域)"
                    "を探索位置としてください");
        return;
    }
    SearchConditionsArea* area = &conditions_;
    SearchConditions c = area->conditions();
    // Malformed masks are named before anything changes, and the walk does not start.
    if (auto bad = malformedMasks(c); !bad.empty()) {
        showMessage(w_.hostWindow(), MessageKind::Warning,
                    QString::fromStdString(malformedMasksMessage(bad)));
        return;
    }

    RunState& st = w_.runState();
    QWidget* list = w_.controls().JvListBox1;
    QWidget* panel10 = w_.controls().Panel10;
    QWidget* panel16 = w_.controls().Panel16;
    QWidget* grid = w_.controls().JvStringGrid1;
    for (QWidget* x : {list, panel10, panel16, grid})
        x->setEnabled(false);
    for (QAction* a : {w_.actions().TrnsGrid, w_.actions().TrnsBook, w_.actions().BrowsTree})
        a->setEnabled(false);
    w_.controls().Edit5->clear();
    emit walkStarted();
    st.lyCpyFlg = w_.controls().CheckBox9->isChecked();
    w_.setStatusText("ツリー探索中です");
    w_.controls().PageControl2->setCurrentIndex(0);

    listModel_.setList(nullptr);
    st.search = SearchResult{};
    liveLines_.clear();
    liveTrimmed_ = false;
    w_.controls().Edit4->clear();

    if (c.root.empty()) {
        w_.setStatusText("探索位置が入力されていません");
        enableAfterWalk();
        return;
    }
    // The workbook's extra columns take their values from the attribute records as well.
    const QWidget* extras = w_.controls().ExtraColumns;
    c.withAttributes = st.lyCpyFlg || (extras && !extras->property("columns").toString().isEmpty());

    st.stopFlag.store(false);
    st.operationRunning = true;
    w_.actions().P_Stop->setEnabled(true);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->base.clear();
        shared_->baseChanged = false;
        shared_->batches.clear();
        shared_->queued = 0;
        shared_->found = 0;
        shared_->dropped = false;
        shared_->result = SearchResult{};
    }
    listModel_.setList(&liveLines_);
    statusTimer_.start();
    listTimer_.start(kListIntervalMs);
    auto shared = shared_;
    std::atomic<bool>* stop = &st.stopFlag;
    const PauseGate* pause = &st.pause;
    QPointer<TreeWalkCommand> self(this);
    c.refuseListing = options_.refuseListing;
    worker_ = std::thread([shared, stop, pause, c = std::move(c), self, hook = options_.folderEntered,
                           rows = options_.liveRows] {
        SearchResult r;
        {
            WindowWalkObserver observer(*stop, *pause, *shared, hook, rows);
            r = walkTree(c, observer);
        }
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

void TreeWalkCommand::showFoundLines() {
    std::deque<LineBatch> batches;
    std::size_t found = 0;
    bool dropped = false;
    {
        std::lock_guard lock(shared_->mutex);
        batches.swap(shared_->batches);
        shared_->queued = 0;
        found = shared_->found;
        dropped = std::exchange(shared_->dropped, false);
    }
    if (batches.empty())
        return;
    QElapsedTimer clock;
    clock.start();
    const std::size_t keep = options_.liveRows;
    std::size_t incoming = 0;
    for (const LineBatch& b : batches)
        incoming += b.ends.size();
    const auto appendBatches = [&](PathList& to, std::size_t skip) {
        for (const LineBatch& b : batches) {
            std::size_t from = 0;
            for (std::size_t end : b.ends) {
                if (skip > 0)
                    --skip;
                else
                    to.append(std::string_view(b.text).substr(from, end - from));
                from = end;
            }
        }
    };
    if (dropped || liveLines_.size() + incoming > 2 * keep) {
        // Only the newest lines are rows: start a list of them rather than let it grow with the walk.
        PathList fresh;
        const std::size_t fromNew = std::min(incoming, keep);
        if (!dropped)
            for (std::size_t i = liveLines_.size() - std::min(liveLines_.size(), keep - fromNew);
                 i < liveLines_.size(); ++i)
                fresh.append(liveLines_[i]);
        appendBatches(fresh, incoming - fromNew);
        liveLines_ = std::move(fresh);
        liveTrimmed_ = true;
        showLines([&](PathListModel* model) { model->setList(&liveLines_); }, found);
    } else {
        appendBatches(liveLines_, 0);
        showLines([&](PathListModel* model) { model->appendFrom(&liveLines_, keep); }, found);
    }
    // A view lays out all its rows again at every addition: should that grow costly the additions come
    // less often, so that the window spends at most a tenth of its time on them and the walk keeps its
    // pace.
    listTimer_.setInterval(
        std::clamp(static_cast<int>(clock.elapsed()) * 10, kListIntervalMs, kListIntervalMaxMs));
}

void TreeWalkCommand::showLines(const std::function<void(PathListModel*)>& update, std::size_t count) {
    auto* view = w_.controls().JvListBox1;
    QScrollBar* bar = view->verticalScrollBar();
    // The view follows the new lines only while the user has left it at the end.
    const bool atEnd = bar->value() >= bar->maximum();
    update(&listModel_);
    if (atEnd)
        view->scrollToBottom();
    if (w_.runState().operationRunning)
        w_.controls().Edit4->setText(QString::number(count));
}

void TreeWalkCommand::enableAfterWalk() {
    w_.actions().BrowsTree->setEnabled(true);
    const MainControls& c = w_.controls();
    for (QWidget* area : {static_cast<QWidget*>(c.JvListBox1), static_cast<QWidget*>(c.Panel10),
                          static_cast<QWidget*>(c.Panel16)})
        area->setEnabled(true);
}

void TreeWalkCommand::finish() {
    if (worker_.joinable())
        worker_.join();
    statusTimer_.stop();
    listTimer_.stop();
    RunState& st = w_.runState();
    {
        std::lock_guard lock(shared_->mutex);
        st.search = std::move(shared_->result);
        shared_->result = SearchResult{};
        shared_->batches.clear();
    }
    // The lines shown so far are the first lines of the result, unless only the newest were kept: then
    // the whole list is shown afresh, else the view keeps its place.
    const bool afresh = liveTrimmed_ || listModel_.firstShown() > 0;
    showLines(
        [&](PathListModel* model) {
            if (afresh)
                model->setList(&st.search.paths);
            else
                model->appendFrom(&st.search.paths);
        },
        st.search.paths.size());
    liveLines_.clear();
    st.operationRunning = false;
    w_.actions().P_Stop->setEnabled(false);
    if (st.search.stopped) {
        w_.controls().Edit4->clear();
        w_.setStatusText("ツリー探索を中断しました");
        enableAfterWalk();
        emit walkFinished(true);
        return;
    }
    const std::size_t n = st.search.paths.size();
    w_.controls().Edit4->setText(QString::number(n));
    for (QAction* a : {w_.actions().TreeListSave, w_.actions().TreeListSaveWD, w_.actions().TrnsGrid})
        a->setEnabled(n > 0);
    w_.setStatusText(n > 0 ? "ツリー探索が完了しました" : "探索データはありません");
    enableAfterWalk();
    emit walkFinished(false);
}

void TreeWalkCommand::P_StopExecute() {
    w_.setStatusText(QString());
    stopDialog_.showModeless();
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
    const QString file = askSaveFileName(w_.hostWindow(), request);
    if (file.isEmpty()) {
        st.datPath.clear();
        return;
    }
    if (QString refused = specialTargetText(file); !refused.isEmpty()) {
        showMessage(w_.hostWindow(), MessageKind::Error, "ファイルを保存できませんでした\n" + refused);
        return;
    }
    const std::string target = file.toUtf8().toStdString();
    std::size_t undated = 0;
    if (std::string err = saveSearchList(target, st.search, withDates, &undated); !err.empty()) {
        showMessage(w_.hostWindow(), MessageKind::Error,
                    "ファイルを保存できませんでした\n" + QString::fromStdString(err));
        return;
    }
    if (undated > 0)
        w_.setStatusText(QString::fromStdString(undatedEntriesStatusText(undated)));
    st.datPath = QString::fromStdString(std::string(paths::folderPart(target)));
}

} // namespace darvick::ui
