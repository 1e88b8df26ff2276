/*
 * Drives the expansion grid from the window. TrnsGridExecute disables the commands, reads the
 * options from the controls and starts expandGrid on a worker thread. While the worker runs, a 30
 * ms timer copies its row count into the status bar and the progress bar. finish is posted back
 * from the worker: it joins the thread, moves the built grid into grid_ and enables the window
 * again. The worker and the window share only a Shared block, and the remaining methods answer
 * clicks, the layout and level-copy choices and the CSV saves.
 */
#include "grid/gui/grid_commands.h"

#include "grid/grid_export.h"
#include "grid/gui/column_fit.h"
#include "grid/gui/fixed_column.h"
#include "grid/gui/grid_model.h"
#include "platform/path_rules.h"
#include "ui/clip_panel.h"
#include "ui/cross_thread.h"
#include "ui/item_view_keys.h"
#include "ui/messages.h"
#include "ui/pause_gate.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <climits>
#include <functional>

namespace darvick::gridgui {

namespace {

// Two save filters, .csv files and all files; save passes csv as the default suffix.
const QString kSaveFilter = QStringLiteral("*.csv(utf8) (*.csv);;*.*(全て) (*)");

using ui::toStd;

} // namespace

// Held both by shared_ and by the worker's own copy of the pointer. row and cancel are used from
// both threads while the worker runs. result and widths are written only by the worker and read by
// finish only after join, which orders those writes before the reads.
struct GridCommands::Shared {
    std::atomic<std::size_t> row{0};
    std::atomic<bool> cancel{false};
    ExpandResult result;
    std::vector<int> widths;
};

namespace {

// Links expandGrid to the window. Progress goes to the shared row counter. Each stop check first
// waits out a held pause gate, unless cancel is already set, and then answers true for either the
// window's stop flag or abandon's cancel flag.
class WindowExpandObserver : public ExpandObserver {
public:
    WindowExpandObserver(std::atomic<std::size_t>& row, std::atomic<bool>& stop, std::atomic<bool>& cancel,
                         const ui::PauseGate* pause)
        : row_(row), stop_(stop), cancel_(cancel), pause_(pause) {}
    // Only the row is kept; the second argument is ignored. Relaxed order is enough because
    // showProgress only displays the value.
    void progress(std::size_t row, std::size_t) override { row_.store(row, std::memory_order_relaxed); }
    bool stopRequested() override {
        // The stop question holds the expansion where it is until it is answered.
        if (pause_ && !cancel_.load())
            pause_->waitWhileHeld(cancel_);
        return stop_.load() || cancel_.load();
    }

private:
    std::atomic<std::size_t>& row_;
    std::atomic<bool>& stop_;
    std::atomic<bool>& cancel_;
    const ui::PauseGate* pause_;
};

// Runs a call on every left-button release in a view's viewport, over a cell or not.
class ViewportClicks : public QObject {
public:
    ViewportClicks(QObject* parent, std::function<void()> onClick)
        : QObject(parent), onClick_(std::move(onClick)) {}

protected:
    // QObject::eventFilter returns false, so the release still reaches the viewport and the view's
    // own click handling runs as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onClick_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

} // namespace

// model_ is a child of this object and reads grid_ in place. With no grid view, only the model and
// the timer are set up. FixedColumn is built after setModel because it takes its model and
// selection model from the view. The one ViewportClicks filter serves both viewports, so a click
// on the row-number column counts too.
GridCommands::GridCommands(GridHost& host, QObject* parent)
    : QObject(parent), host_(host), model_(new GridTableModel(this)) {
    model_->setGrid(&grid_);
    if (QTableView* v = view()) {
        v->setModel(model_);
        v->horizontalHeader()->show();
        v->horizontalHeader()->setSectionsClickable(true);
        v->horizontalHeader()->setHighlightSections(false);
        v->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        keepHeaderClicksFromSelecting(v);
        // Uniform rows keep a million of them as cheap to scroll as a hundred.
        v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        v->setWordWrap(false);
        v->setFocusPolicy(Qt::ClickFocus);
        // A click on the empty area counts too: a grid with no data rows then disables the commands.
        auto* clicks = new ViewportClicks(this, [this] { JvStringGrid1Click(); });
        v->viewport()->installEventFilter(clicks);
        auto* fixed = new FixedColumn(v);
        fixed->viewport()->installEventFilter(clicks);
        connect(v, &QTableView::doubleClicked, this, &GridCommands::JvStringGrid1DblClick);
        connect(v->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int col) { emit JvStringGrid1FixedCellClick(col, 0); });
        // Enter on a cell reached with the arrow keys does what a double click on it does.
        ui::installItemViewKeys(v, [this] {
            // Click runs first so that OpenWith is enabled or disabled for the current grid before
            // DblClick checks it.
            JvStringGrid1Click();
            JvStringGrid1DblClick();
        });
    }
    // Every 30 ms while the worker runs, showProgress reads the shared row counter.
    progressTimer_.setInterval(30);
    connect(&progressTimer_, &QTimer::timeout, this, &GridCommands::showProgress);
}

// Destroying a std::thread that is still joinable ends the program, so a running worker is
// cancelled and joined before the members go.
GridCommands::~GridCommands() {
    abandon();
}

// Sets cancel, which stopRequested reports, and waits for the worker without running finish. The
// call the worker posts afterwards finds no joinable thread and returns. With no worker running,
// this does nothing.
void GridCommands::abandon() {
    if (!worker_.joinable())
        return;
    shared_->cancel.store(true);
    worker_.join();
    progressTimer_.stop();
    expanding_ = false;
    host_.setOperationRunning(false);
}

std::array<QWidget*, 2> GridCommands::areas() const {
    return {host_.controls().Panel10, host_.controls().Panel16};
}

QTableView* GridCommands::view() const {
    return host_.controls().JvStringGrid1;
}

// A second call while a worker runs is refused. Everything the worker needs is read here on the
// window thread: the options, the font, the width cap and the padding. The worker builds its own
// grid from the search list, which it holds by reference, so that list must stay in place until
// finish. Meanwhile grid_ shows empty, and finish replaces it.
void GridCommands::TrnsGridExecute() {
    if (expanding_)
        return;
    host_.setSelCpyFlg(false);
    QTableView* grid = view();
    const ui::MainActions& a = host_.actions();
    for (QAction* command : {a.BrowsTree, a.TrnsGrid, a.TrnsBook, a.CloseSpreadSht})
        command->setEnabled(false);
    grid->setEnabled(false);
    for (QWidget* w : areas())
        if (w)
            w->setEnabled(false);
    if (auto* pages = host_.controls().PageControl2)
        pages->setCurrentIndex(1);
    host_.setStatusText(QStringLiteral("データ展開中です"));
    if (QWidget* r3 = host_.controls().RadioGroup3)
        host_.setStatusPanel0Width(r3->width());
    host_.stopFlag().store(false);
    // The header keeps its own font but takes the grid's size: in pixels when the grid's font was
    // set in pixels (pixelSize is then positive), otherwise in points.
    QFont fixed = grid->horizontalHeader()->font();
    if (grid->font().pixelSize() > 0)
        fixed.setPixelSize(grid->font().pixelSize());
    else
        fixed.setPointSizeF(grid->font().pointSizeF());
    grid->horizontalHeader()->setFont(fixed);
    // With three or more columns, columns 0 and 1 both get half of column 2's width; column 2 at
    // 120 makes both 60. Column 1 reads column 0 after column 0 has been set.
    if (model_->columnCount() > 2) {
        grid->setColumnWidth(0, grid->columnWidth(2) / 2);
        grid->setColumnWidth(1, grid->columnWidth(0));
    }

    // exMode_ records the layout this run builds, which RadioGroup2Click later compares against.
    int index = host_.layoutIndex();
    exMode_ = static_cast<int>(exModeFromIndex(index));
    expanding_ = true;
    grid_.clearCells();
    model_->refresh();
    host_.controls().Edit5->clear();
    const SearchResult& list = host_.searchResult();
    const std::size_t n = list.paths.size();
    // Kept so that searchListMayHaveChanged can tell whether the window's list is still this one.
    listSize_ = n;
    listFirst_ = n > 0 ? list.paths[0].data() : nullptr;
    QProgressBar* bar = host_.progressBar();
    // Invalidates any hide timer left by the previous finish, so that timer cannot hide this run's
    // bar.
    ++hideGeneration_;
    // The bar takes ints, so more than INT_MAX paths show as INT_MAX.
    bar->setMaximum(static_cast<int>(std::min<std::size_t>(n, INT_MAX)));
    bar->setValue(0);
    bar->show();
    if (QAction* stop = host_.actions().P_Stop; !stop->isEnabled())
        stop->setEnabled(true);
    host_.setOperationRunning(true);

    ExpandOptions o;
    o.layout = exModeFromIndex(index);
    auto checked = [](const QAbstractButton* b) { return b && b->isChecked(); };
    o.hyperlinks = checked(host_.controls().CheckBox4);
    o.relativeLinks = checked(host_.controls().CheckBox7);
    o.locNum = host_.locNum();
    if (auto* c5 = host_.controls().ComboBox5)
        o.pathField = toStd(c5->currentText());
    if (auto* e3 = host_.controls().Edit3)
        o.parentField = toStd(e3->text());
    o.levelCopy = host_.lyCpyFlg();

    shared_ = std::make_shared<Shared>();
    // A quarter of the grid's width is the most any fitted column may take.
    const int cap = grid->width() / 4;
    // The view draws a cell's text inside the style's focus margins; they come on top of the padding so
    // that the widest text still shows whole.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int padding = host_.px(fitPadding(host_.cDpi())) + 2 * margin;
    const QFont font = grid->font();
    std::atomic<bool>* stop = &host_.stopFlag();
    const ui::PauseGate* pause = host_.pauseGate();
    QPointer<GridCommands> self(this);
    auto shared = shared_;
    // The lambda copies everything except list, stop and pause, which refer to the host's state
    // and must outlive the worker.
    worker_ = std::thread([shared, stop, pause, o = std::move(o), &list, cap, padding, font, self] {
        WindowExpandObserver observer(shared->row, *stop, shared->cancel, pause);
        shared->result = expandGrid(list, o, observer);
        // A stopped run skips the measuring, and finish applies no widths for it.
        if (!shared->result.stopped)
            shared->widths = fitColumnWidths(shared->result.grid, font, cap, padding);
        // finish is handed back through ui::postTo. The QPointer test inside means a GridCommands
        // destroyed meanwhile is never touched.
        ui::postTo(self.data(), [self] {
            if (self)
                self->finish();
        });
    });
    progressTimer_.start();
}

// A row of 0 means nothing has been reported yet, so the status text set by TrnsGridExecute stays.
// Otherwise, row 250 of 1000 paths shows the count (250/1000) in the status text and 250 on the
// bar.
void GridCommands::showProgress() {
    if (!shared_)
        return;
    std::size_t row = shared_->row.load(std::memory_order_relaxed);
    if (row == 0)
        return;
    const std::size_t n = host_.searchResult().paths.size();
    host_.setStatusText(QStringLiteral("データ展開中です (%1/%2)").arg(row).arg(n));
    host_.progressBar()->setValue(static_cast<int>(std::min<std::size_t>(row, INT_MAX)));
}

// Enables BrowsTree, TrnsGrid and the two areas again; TrnsBook and P_Stop are set by finish
// itself.
void GridCommands::enableAfter() {
    host_.actions().BrowsTree->setEnabled(true);
    host_.actions().TrnsGrid->setEnabled(true);
    for (QWidget* w : areas())
        if (w)
            w->setEnabled(true);
}

// Runs once per expansion and returns at once after abandon or a join. It shows the final count,
// then moves the built grid into grid_ and resets the model, for a stopped run as well. grid_
// keeps its address, on which the run state's grid pointer depends.
void GridCommands::finish() {
    if (!worker_.joinable())
        return;
    worker_.join();
    progressTimer_.stop();
    showProgress();
    expanding_ = false;
    host_.setOperationRunning(false);
    ExpandResult result = std::move(shared_->result);
    std::vector<int> widths = std::move(shared_->widths);
    shared_.reset();
    grid_ = std::move(result.grid);
    model_->setGrid(&grid_);
    QProgressBar* bar = host_.progressBar();
    QTableView* grid = view();

    // A stopped run clears the stop flag for the next run, hides the bar at once and emits
    // expansionFinished(true) without touching the column widths or TrnsBook.
    if (result.stopped) {
        host_.stopFlag().store(false);
        bar->setValue(0);
        bar->hide();
        host_.setStatusText(QString());
        host_.actions().P_Stop->setEnabled(false);
        enableAfter();
        emit expansionFinished(true);
        return;
    }

    // A non-empty text here does not trigger searchListReplaced, whose connection reacts only to
    // an empty Edit5.
    host_.controls().Edit5->setText(QString::fromStdString(result.rowCountField));
    if (auto* split = host_.controls().ComboBox1)
        if (QWidget* add = host_.controls().Button11)
            add->setVisible(splitButtonShown(static_cast<std::size_t>(split->count()), grid_.columnCount()));
    // widths[c] is column c's fitted width, as measured on the worker.
    for (std::size_t c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(static_cast<int>(c), widths[c]);
    // With no rows built there is nothing to copy to a book, so TrnsBook stays disabled.
    if (result.rowsBuilt == 0) {
        host_.actions().TrnsBook->setEnabled(false);
        host_.setStatusText(QStringLiteral("展開データは存在しまん"));
    } else {
        host_.actions().TrnsBook->setEnabled(true);
        if (QAction* t = host_.actions().TreePathSet; t->isEnabled())
            t->setEnabled(false);
        host_.setStatusText(QStringLiteral("データ展開が完了しました"));
    }
    grid->setEnabled(true);
    host_.actions().P_Stop->setEnabled(false);
    enableAfter();
    // The full bar stays in view a moment, without holding the window up.
    unsigned generation = ++hideGeneration_;
    // Runs 200 ms later with this as its context, so it is dropped if this object is gone. If
    // finish makes the generation 5 and a new TrnsGridExecute makes it 6 within 200 ms, this call
    // returns without hiding the new bar.
    QTimer::singleShot(200, this, [this, generation] {
        if (generation != hideGeneration_ || expanding_)
            return;
        host_.progressBar()->setValue(0);
        host_.progressBar()->hide();
    });
    emit expansionFinished(false);
}

// The grid is usable only while RadioGroup2 shows the layout the grid was built in.
void GridCommands::RadioGroup2Click() {
    view()->setEnabled(host_.layoutIndex() == exMode_);
}

// When the box matches the level-copy flag, the grid still fits the setting. Otherwise the grid is
// disabled, and if it holds rows (Edit5 neither empty nor 0), a new tree walk is asked for.
// TrnsGrid is then disabled, and TrnsBook too, but only when TrnsGrid had been enabled.
void GridCommands::CheckBox9Click() {
    auto* box = host_.controls().CheckBox9;
    if (box->isChecked() == host_.lyCpyFlg()) {
        view()->setEnabled(true);
        host_.setStatusText(QString());
        return;
    }
    view()->setEnabled(false);
    QString count = host_.controls().Edit5->text();
    if (!count.isEmpty() && count != QLatin1String("0")) {
        host_.setStatusText(QStringLiteral("再度、ツリー探索を実行してください"));
        if (QAction* t = host_.actions().TrnsGrid; t->isEnabled()) {
            t->setEnabled(false);
            if (QAction* b = host_.actions().TrnsBook; b->isEnabled())
                b->setEnabled(false);
        }
    }
}

// Refills ComboBox1 with the split positions for the grid's column count. When there are none, the
// old entries stay.
void GridCommands::Button11Click() {
    auto* split = host_.controls().ComboBox1;
    std::vector<std::string> items = splitPositionItems(grid_.columnCount());
    if (items.empty())
        return;
    split->clear();
    for (const auto& item : items)
        split->addItem(QString::fromStdString(item));
}

// The target is checked against special names before the empty test; a refused name is reported
// and nothing is written.
void GridCommands::save(bool withDates) {
    QString file = host_.saveFileName(kSaveFilter, QStringLiteral("csv"), host_.datPath());
    if (QString refused = ui::specialTargetText(file); !refused.isEmpty()) {
        host_.showError(refused);
        return;
    }
    if (file.isEmpty()) {
        // A cancelled dialog forgets the folder: the next one opens in the dialog's own default.
        host_.setDatPath(QString());
        return;
    }
    // saveGridCsv returns an error text, empty on success, and counts the entries it could not
    // date in undated. A non-zero count is shown in the status bar.
    std::size_t undated = 0;
    if (std::string err = saveGridCsv(toStd(file), grid_, host_.searchResult(), withDates, &undated);
        !err.empty()) {
        // The folder is remembered only for a file that was written.
        host_.showError(QString::fromStdString(err));
        return;
    }
    host_.setDatPath(QString::fromStdString(std::string(paths::folderPart(toStd(file)))));
    if (undated > 0)
        host_.setStatusText(QString::fromStdString(undatedEntriesStatusText(undated)));
}

void GridCommands::GridSaveExecute() {
    save(false);
}

void GridCommands::GridSaveWDExecute() {
    save(true);
}

// Row 0 is the header, so two rows mean at least one data row; the file commands are enabled only
// then.
void GridCommands::JvStringGrid1Click() {
    bool rows = grid_.rowCount() >= 2;
    host_.actions().FPropertySet->setEnabled(rows);
    host_.actions().OpenWith->setEnabled(rows);
}

// Runs OpenWith only when the last click left it enabled.
void GridCommands::JvStringGrid1DblClick() {
    if (QAction* open = host_.actions().OpenWith; open->isEnabled())
        open->trigger();
}

// Ignored while an expansion runs, because finish then replaces grid_ as a whole.
void GridCommands::searchListReplaced() {
    if (expanding_)
        return;
    grid_.dropSearchList();
    model_->refresh();
}

// Checks identity, not content. A list of 3 paths swapped for another 3 whose first string lies
// elsewhere counts as replaced, while the same list left alone does not.
void GridCommands::searchListMayHaveChanged() {
    const PathList& paths = host_.searchResult().paths;
    if (paths.size() != listSize_ || (listSize_ > 0 && paths[0].data() != listFirst_))
        searchListReplaced();
}

// Empty when there is no view, no selection model or no data row, or when nothing is picked and no
// cell is current. The rows are the lowest and highest grid rows of the picked cells: model rows 2
// and 4 give top 3 and bottom 5. With nothing picked, the current cell's row is both.
std::optional<GridSelection> GridCommands::selection() const {
    QTableView* v = view();
    if (!v || !v->selectionModel() || grid_.dataRowCount() == 0)
        return std::nullopt;
    QModelIndexList picked = v->selectionModel()->selectedIndexes();
    QModelIndex current = v->currentIndex();
    if (picked.isEmpty() && !current.isValid())
        return std::nullopt;
    GridSelection s;
    s.top = INT_MAX;
    s.bottom = 0;
    for (const QModelIndex& i : picked) {
        s.top = std::min(s.top, GridTableModel::gridRow(i));
        s.bottom = std::max(s.bottom, GridTableModel::gridRow(i));
    }
    if (picked.isEmpty())
        s.top = s.bottom = GridTableModel::gridRow(current);
    // The column comes from the current cell when there is one, otherwise from the first picked
    // cell.
    s.column =
        current.isValid() ? GridTableModel::gridColumn(current) : GridTableModel::gridColumn(picked.front());
    return s;
}

// Negative coordinates give an empty string; other values go to Grid::cell as grid row and column.
std::string GridCommands::cellText(int col, int row) const {
    if (col < 0 || row < 0)
        return {};
    return grid_.cell(static_cast<std::size_t>(row), static_cast<std::size_t>(col)).str();
}

} // namespace darvick::gridgui
