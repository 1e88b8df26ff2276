// The grid's window side on a small window of the controls it reaches, as the main window provides them.

#include "grid/grid_export.h"
#include "grid/gui/column_fit.h"
#include "grid/gui/grid_commands.h"
#include "grid/gui/grid_model.h"

#include "explore/walk.h"
#include "support/grid_host_controls.h"
#include "support/private_settings.h"
#include "support/temp_tree.h"
#include "ui/clip_panel.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <set>

using namespace darvick;
using namespace darvick::gridgui;
using darvick::test::readFile;
using darvick::test::TempTree;

namespace {

// GridHost built on a real QMainWindow that holds only the grid's controls. Each override either
// records what GridCommands reports (status text, running flag, data folder, error, selCpy) or
// answers from a plain field the test sets (list, lyCpy, layout index, chosen file name). locNum
// is 1, the dpi is 96, and px returns its argument unchanged.
class FakeWindow : public GridHost {
public:
    FakeWindow() {
        auto* central = new QWidget(&window);
        auto* v = new QVBoxLayout(central);
        // Only what the grid's commands reach; the rest stays null.
        test::addGridControls(v, &window, c, a);
        // Edit5 shows the row count field, which the tests read back as text.
        c.Edit5->setReadOnly(true);
        grid = c.JvStringGrid1;
        // The grid starts disabled, as before any expansion; a finished expansion enables it.
        grid->setEnabled(false);
        progress = new QProgressBar(central);
        progress->hide();
        window.setCentralWidget(central);
        window.resize(900, 600);
        window.show();
    }

    QWidget* hostWindow() override { return &window; }
    const ui::MainControls& controls() const override { return c; }
    const ui::MainActions& actions() const override { return a; }
    void setStatusText(const QString& text) override { status = text; }
    QProgressBar* progressBar() override { return progress; }
    void setStatusPanel0Width(int) override {}
    std::atomic<bool>& stopFlag() override { return stop; }
    void setOperationRunning(bool on) override { running = on; }
    const SearchResult& searchResult() const override { return list; }
    bool lyCpyFlg() const override { return lyCpy; }
    int locNum() const override { return 1; }
    int layoutIndex() const override { return layout; }
    int cDpi() const override { return 96; }
    int px(int screenPixels) const override { return screenPixels; }
    QString datPath() const override { return dat; }
    void setDatPath(const QString& folder) override { dat = folder; }
    // Records the folder the save dialog would open in and returns chosen; an empty chosen acts as
    // a cancelled dialog.
    QString saveFileName(const QString&, const QString& suffix, const QString& folder) override {
        dialogFolder = folder;
        EXPECT_EQ(suffix, "csv");
        return chosen;
    }
    void showError(const QString& text) override { error = text; }
    void setSelCpyFlg(bool on) override { selCpy = on; }

    QMainWindow window;
    ui::MainControls c;
    ui::MainActions a;
    QTableView* grid;
    QProgressBar* progress;
    QString status, dat, chosen, dialogFolder, error;
    // The flag GridCommands reads during an expansion; a test sets it to stop and then checks that
    // it was cleared.
    std::atomic<bool> stop{false};
    bool running = false;
    SearchResult list;
    bool lyCpy = false;
    bool selCpy = true;
    int layout = 0;

    QLineEdit* edit5() { return c.Edit5; }
};

// The spy is attached before TrnsGridExecute, so wait() needs expansionFinished to arrive while
// the event loop runs, within 20 seconds.
bool expandAndWait(GridCommands& g) {
    QSignalSpy done(&g, &GridCommands::expansionFinished);
    g.TrnsGridExecute();
    return done.wait(20000) && !done.isEmpty();
}

// The same folder and two files as the expansion tests, walked with attributes so totals can be
// made.
SearchResult archive(const TempTree& t) {
    t.file("Archive/Invoices/2023.csv", std::string(5000, 'x'));
    t.file("Archive/readme.txt", std::string(3000, 'y'));
    SearchConditions c;
    c.root = t.path("Archive");
    c.condition = SearchCondition::Both;
    c.withAttributes = true;
    WalkObserver quiet;
    return walkTree(c, quiet);
}

} // namespace

TEST(GridWindow, ExpandThenChangeTheLayoutChoice) {
    TempTree t;
    FakeWindow w;
    w.list = archive(t);
    // With lyCpy on, the expansion keeps size totals, read below through sumFSize.
    w.lyCpy = true;
    GridCommands g(w);
    // The layout index is read when the expansion starts; exMode then reports 2, and the marks in
    // the view show the Branch layout.
    w.layout = 2;
    ASSERT_TRUE(expandAndWait(g));
    EXPECT_FALSE(w.running);
    // A finished expansion clears selCpy and the running state and switches PageControl2 to index
    // 1.
    EXPECT_FALSE(w.selCpy);
    EXPECT_EQ(w.status, "データ展開が完了しました");
    EXPECT_EQ(w.edit5()->text(), "3");
    EXPECT_TRUE(w.grid->isEnabled());
    EXPECT_TRUE(w.actions().TrnsBook->isEnabled());
    EXPECT_TRUE(w.actions().TrnsGrid->isEnabled());
    EXPECT_TRUE(w.actions().BrowsTree->isEnabled());
    EXPECT_FALSE(w.actions().P_Stop->isEnabled());
    EXPECT_EQ(w.c.PageControl2->currentIndex(), 1);
    EXPECT_EQ(g.exMode(), 2);

    // The view shows the grid: the headers on top, data rows below.
    QAbstractItemModel* m = w.grid->model();
    // The model has one row per data row; the grid's header row is shown as the horizontal header
    // instead.
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "s/n");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "1st");
    int last = m->columnCount() - 1;
    EXPECT_EQ(m->index(1, last).data().toString(), "2023.csv");
    // Invoices gets "└──" and Archive "└─", each in the column left of the first level shown.
    EXPECT_EQ(m->index(1, last - 1).data().toString(), "└──");
    EXPECT_EQ(m->index(2, last - 2).data().toString(), "└─");
    EXPECT_EQ(g.grid().sumFSize()[0], 6);

    // Another layout item disables the grid; the one it was built with enables it again.
    w.layout = 0;
    g.RadioGroup2Click();
    EXPECT_FALSE(w.grid->isEnabled());
    w.layout = 2;
    g.RadioGroup2Click();
    EXPECT_TRUE(w.grid->isEnabled());

    // Re-expanding in the chosen layout enables it too and gives the same totals.
    w.layout = 1;
    g.RadioGroup2Click();
    EXPECT_FALSE(w.grid->isEnabled());
    auto totals = g.grid().sumFSize();
    ASSERT_TRUE(expandAndWait(g));
    EXPECT_TRUE(w.grid->isEnabled());
    EXPECT_EQ(g.grid().sumFSize(), totals);
    // In the Tree layout the column that held the mark is blank.
    EXPECT_EQ(m->index(1, last - 1).data().toString(), "");
}

TEST(GridWindow, LevelCopyChoiceAgainstTheWalk) {
    TempTree t;
    FakeWindow w;
    w.list = archive(t);
    GridCommands g(w);
    ASSERT_TRUE(expandAndWait(g));
    // Checking CheckBox9 disables the grid and both expansion commands and asks for a new walk in
    // the status text; unchecking it enables the grid again and clears the status.
    auto* box = w.c.CheckBox9;
    box->setChecked(true);
    g.CheckBox9Click();
    EXPECT_FALSE(w.grid->isEnabled());
    EXPECT_EQ(w.status, "再度、ツリー探索を実行してください");
    EXPECT_FALSE(w.actions().TrnsGrid->isEnabled());
    EXPECT_FALSE(w.actions().TrnsBook->isEnabled());
    box->setChecked(false);
    g.CheckBox9Click();
    EXPECT_TRUE(w.grid->isEnabled());
    EXPECT_EQ(w.status, "");
}

TEST(GridWindow, EmptyListAndStop) {
    FakeWindow w;
    GridCommands g(w);
    // An empty list still finishes: the row count field reads 0, TrnsBook stays off and the model
    // shows no rows.
    ASSERT_TRUE(expandAndWait(g));
    EXPECT_EQ(w.status, "展開データは存在しまん");
    EXPECT_EQ(w.edit5()->text(), "0");
    EXPECT_FALSE(w.actions().TrnsBook->isEnabled());
    EXPECT_EQ(w.grid->model()->rowCount(), 0);

    // 200000 lines keep the expansion running long enough for the stop to arrive during it.
    for (int i = 0; i < 200000; ++i)
        w.list.paths.append("/nowhere/at/all/f" + std::to_string(i));
    QSignalSpy done(&g, &GridCommands::expansionFinished);
    g.TrnsGridExecute();
    w.stop.store(true); // the confirmation's OK
    ASSERT_TRUE(done.wait(20000));
    // The signal's first argument is true for a stopped expansion.
    EXPECT_TRUE(done.front().front().toBool());
    // After a stop the flag is cleared and the status and row count field are empty. The grid
    // stays disabled and blank, TrnsGrid and Panel16 are enabled again, and the progress bar is
    // hidden.
    EXPECT_FALSE(w.stop.load());
    EXPECT_EQ(w.status, "");
    EXPECT_EQ(w.edit5()->text(), "");
    EXPECT_FALSE(w.grid->isEnabled());
    EXPECT_FALSE(w.actions().TrnsBook->isEnabled());
    EXPECT_TRUE(w.actions().TrnsGrid->isEnabled());
    EXPECT_TRUE(w.c.Panel16->isEnabled());
    EXPECT_FALSE(w.progress->isVisible());
    EXPECT_TRUE(g.grid().blank());
}

TEST(GridWindow, ClicksSplitButtonAndExports) {
    TempTree t;
    FakeWindow w;
    w.list = archive(t);
    GridCommands g(w);
    ASSERT_TRUE(expandAndWait(g));
    // Deeper than the seven split positions: the add button shows and fills the list.
    auto* add = w.c.Button11;
    auto* split = w.c.ComboBox1;
    // wanted is columnCount - 3, the count splitPositionItems gives; the add button shows only
    // when it is above seven.
    std::size_t wanted = g.grid().columnCount() - 3;
    EXPECT_EQ(add->isVisibleTo(&w.window), wanted > 7);
    g.Button11Click();
    EXPECT_EQ(split->count(), static_cast<int>(wanted));
    EXPECT_EQ(split->itemText(0), "1st");

    // A click on a cell enables the file commands; a double click triggers OpenWith.
    g.JvStringGrid1Click();
    EXPECT_TRUE(w.actions().OpenWith->isEnabled());
    EXPECT_TRUE(w.actions().FPropertySet->isEnabled());
    int opened = 0;
    QObject::connect(w.actions().OpenWith, &QAction::triggered, [&] { ++opened; });
    g.JvStringGrid1DblClick();
    EXPECT_EQ(opened, 1);

    QSignalSpy header(&g, &GridCommands::JvStringGrid1FixedCellClick);
    // A header click is passed on as JvStringGrid1FixedCellClick, with the column first and row 0.
    emit w.grid->horizontalHeader()->sectionClicked(3);
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header.front().at(0).toInt(), 3);
    EXPECT_EQ(header.front().at(1).toInt(), 0);

    // Model row 1 is grid row 2, since the grid counts its header as row 0.
    w.grid->setCurrentIndex(w.grid->model()->index(1, 2));
    auto sel = g.selection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->top, 2);
    EXPECT_EQ(sel->column, 2);

    // GridSaveWDExecute opens the dialog in dat and writes the same bytes as saveGridCsv with the
    // date column. It then sets dat to the written file's folder, with a trailing separator.
    w.dat = QString::fromStdString(t.path());
    w.chosen = QString::fromStdString(t.path("out/grid.csv"));
    t.folder("out");
    g.GridSaveWDExecute();
    EXPECT_EQ(w.dialogFolder, QString::fromStdString(t.path()));
    EXPECT_EQ(w.dat, QString::fromStdString(t.path("out/")));
    std::string expected = t.path("expected.csv");
    ASSERT_EQ(saveGridCsv(expected, g.grid(), w.list, true), "");
    EXPECT_EQ(readFile(t.path("out/grid.csv")), readFile(expected));

    // A write that fails keeps the folder of the last one that was written; a cancel forgets it.
    w.chosen = QString::fromStdString(t.path("no/such/grid.csv"));
    g.GridSaveExecute();
    EXPECT_FALSE(w.error.isEmpty());
    EXPECT_EQ(w.dat, QString::fromStdString(t.path("out/")));
    w.chosen.clear();
    g.GridSaveExecute();
    EXPECT_EQ(w.dat, "");

    // A new walk takes the list away: the grid keeps its size with nothing in it.
    g.searchListReplaced();
    EXPECT_EQ(w.grid->model()->rowCount(), 3);
    EXPECT_EQ(w.grid->model()->index(0, 0).data().toString(), "");
    EXPECT_TRUE(g.grid().links().empty());
}

// Checks fitColumnWidths against a brute-force measure of every cell: the widest advance in each
// column, rounded up, capped when the cap is non-zero, plus the padding.
TEST(ColumnFit, WidestTextCappedPlusPadding) {
    SearchResult list;
    std::vector<std::string> names = {"a", "WWWWWWWW", "iiiiiiiiiiiiiiii", "日本語のファイル名", "mmmm mmmm"};
    // 3000 rows spread over seven folders, with wide, narrow, spaced and Japanese names.
    for (int i = 0; i < 3000; ++i)
        list.paths.append("/r/d" + std::to_string(i % 7) + "/" + names[i % names.size()] + std::to_string(i));
    ExpandObserver none;
    ExpandOptions o;
    o.layout = ExMode::Branch;
    auto res = expandGrid(list, o, none);
    QFont font;
    font.setPixelSize(12);
    QFontMetricsF fm(font);
    std::vector<int> brute(res.grid.columnCount(), 0);
    for (std::size_t r = 0; r < res.grid.rowCount(); ++r)
        for (std::size_t c = 0; c < res.grid.columnCount(); ++c) {
            CellText cell = res.grid.cell(r, c);
            brute[c] = std::max(brute[c],
                                static_cast<int>(std::ceil(fm.horizontalAdvance(cellString(cell.view())))));
        }
    // A cap of 0 leaves the widths uncapped.
    auto widths = fitColumnWidths(res.grid, font, 0, 5);
    ASSERT_EQ(widths.size(), brute.size());
    for (std::size_t c = 0; c < brute.size(); ++c)
        EXPECT_EQ(widths[c], brute[c] + 5) << c;
    auto capped = fitColumnWidths(res.grid, font, 20, 5);
    for (std::size_t c = 0; c < brute.size(); ++c)
        EXPECT_EQ(capped[c], std::min(brute[c], 20) + 5) << c;
    // The four cases fit five pixels times dpi/72, rounded half to even: 96/72 ≈ 1.33 gives 1 and
    // so 5 pixels, and 144/72 = 2 gives 10.
    EXPECT_EQ(fitPadding(96), 5);
    EXPECT_EQ(fitPadding(144), 10);
    EXPECT_EQ(fitPadding(108), 10); // 1.5 rounds to 2
    EXPECT_EQ(fitPadding(180), 10); // 2.5 rounds to 2
}

int main(int argc, char** argv) {
    // The offscreen platform lets windows be built and shown without a display; it has to be set
    // before QApplication exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // home is made before the application. If buildConfigUntouched is false afterwards, the run
    // exits with 1 whatever the test results.
    darvick::test::PrivateSettingsHome home;
    // Created before the tests run, so the tests can make widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    return home.buildConfigUntouched() ? failed : 1;
}

// Each case first sets the file commands to the opposite of the expected state, so the click has
// to change them.
TEST(GridWindow, AClickAnywhereInTheGridSetsTheFileCommands) {
    struct Case {
        bool withData;
        bool enabled;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        TempTree t;
        FakeWindow w;
        if (c.withData)
            w.list = archive(t);
        GridCommands g(w);
        ASSERT_TRUE(expandAndWait(g));
        ASSERT_TRUE(w.grid->isEnabled());
        w.actions().OpenWith->setEnabled(!c.enabled);
        w.actions().FPropertySet->setEnabled(!c.enabled);
        // Below the last row: no cell is hit.
        const QPoint empty(5, w.grid->viewport()->height() - 5);
        ASSERT_FALSE(w.grid->indexAt(empty).isValid());
        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, empty);
        // A click outside every cell sets the file commands according to whether the grid has
        // data.
        EXPECT_EQ(w.actions().OpenWith->isEnabled(), c.enabled) << c.withData;
        EXPECT_EQ(w.actions().FPropertySet->isEnabled(), c.enabled) << c.withData;
    }
}

TEST(GridWindow, TheRowNumberColumnStaysInViewWhenTheGridScrollsSideways) {
    TempTree t;
    FakeWindow w;
    w.list = archive(t);
    GridCommands g(w);
    ASSERT_TRUE(expandAndWait(g));
    // The fixed column is a child QTableView that keeps the row numbers at the left edge.
    auto* fixed = w.grid->findChild<QTableView*>("JvStringGrid1FixedColumn");
    ASSERT_NE(fixed, nullptr);
    // Making column 3 four times as wide as the grid gives the sideways scroll bar a range.
    w.grid->setColumnWidth(3, 4 * w.grid->width());
    QCoreApplication::processEvents();
    QScrollBar* sideways = w.grid->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    QCoreApplication::processEvents();

    // The grid's own column 0 has gone left; the fixed one covers the left edge, header and all.
    EXPECT_LT(w.grid->columnViewportPosition(0), 0);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->x(), w.grid->viewport()->x());
    EXPECT_EQ(fixed->y(), w.grid->horizontalHeader()->y());
    EXPECT_EQ(fixed->columnViewportPosition(0), 0);
    EXPECT_EQ(fixed->columnWidth(0), w.grid->columnWidth(0));
    EXPECT_EQ(fixed->width(), w.grid->columnWidth(0));
    EXPECT_EQ(fixed->model()->headerData(0, Qt::Horizontal).toString(), "s/n");
    EXPECT_EQ(fixed->horizontalHeader()->height(), w.grid->horizontalHeader()->height());
    // Only column 0 is shown in the fixed view.
    for (int c = 1; c < fixed->model()->columnCount(); ++c)
        EXPECT_TRUE(fixed->isColumnHidden(c)) << c;
    // Its rows line up with the grid's, also once the grid's rows change height.
    EXPECT_EQ(fixed->rowHeight(0), w.grid->rowHeight(0));
    // A taller default row plus a resize forces a relayout that the fixed view has to follow.
    w.grid->verticalHeader()->setDefaultSectionSize(w.grid->rowHeight(0) + 7);
    w.grid->resize(w.grid->width() + 1, w.grid->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(fixed->rowHeight(0), w.grid->rowHeight(0));

    // Its cells and header answer as the grid's, though a row number is never picked.
    w.actions().OpenWith->setEnabled(false);
    const QModelIndex first = fixed->model()->index(0, 0);
    // Clicking its row number enables OpenWith, but the grid's current cell does not become that
    // row number and the focus goes to the grid.
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, fixed->visualRect(first).center());
    EXPECT_TRUE(w.actions().OpenWith->isEnabled());
    EXPECT_NE(w.grid->currentIndex(), first);
    EXPECT_EQ(w.window.focusWidget(), w.grid);
    QSignalSpy header(&g, &GridCommands::JvStringGrid1FixedCellClick);
    QTest::mouseClick(fixed->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(fixed->columnWidth(0) / 2, fixed->horizontalHeader()->height() / 2));
    ASSERT_EQ(header.size(), 1);
    // The fixed header reports column 0 through the same signal as the grid's header.
    EXPECT_EQ(header.front().at(0).toInt(), 0);
}

// A header click (or a drag across headers) selects nothing, and the row-number column is out of reach
// of clicks, the overlay, the arrow keys and select-all: the file commands never get a whole column.
TEST(GridWindow, HeadersAndRowNumbersSelectNothing) {
    TempTree t;
    FakeWindow w;
    w.list = archive(t);
    GridCommands g(w);
    ASSERT_TRUE(expandAndWait(g));
    QTableView* grid = w.grid;
    QHeaderView* header = grid->horizontalHeader();
    // The set of columns that hold a selected cell.
    auto columns = [&] {
        std::set<int> out;
        for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
            out.insert(i.column());
        return out;
    };
    auto headerPoint = [&](int section) {
        return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                      header->height() / 2);
    };

    QSignalSpy clicked(header, &QHeaderView::sectionClicked);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(3));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_TRUE(columns().empty());
    // A drag: press on header 2, move across headers 3 and 4 with the left button held, then
    // release on 4.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, headerPoint(2));
    for (int section : {3, 4}) {
        // A move event with no button changing but the left button held, as a drag sends it.
        QMouseEvent move(QEvent::MouseMove, headerPoint(section),
                         header->viewport()->mapToGlobal(headerPoint(section)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
    }
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, headerPoint(4));
    EXPECT_TRUE(columns().empty());

    const QModelIndex cell = grid->model()->index(1, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    ASSERT_EQ(grid->currentIndex(), cell);
    auto* fixed = grid->findChild<QTableView*>("JvStringGrid1FixedColumn");
    ASSERT_NE(fixed, nullptr);
    // Clicks on the fixed column's cell and on its header must leave the grid's current cell and
    // its selection at column 2.
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {},
                      fixed->visualRect(fixed->model()->index(0, 0)).center());
    QTest::mouseClick(fixed->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(fixed->columnWidth(0) / 2, fixed->horizontalHeader()->height() / 2));
    EXPECT_EQ(grid->currentIndex(), cell);
    EXPECT_EQ(columns(), std::set<int>{2});

    // From column 2, two Lefts would reach column 0; the grid must stop at column 1, with or
    // without Shift, and also for Home and Ctrl+Home.
    for (auto [key, modifiers] : {std::pair{Qt::Key_Left, Qt::NoModifier},
                                  {Qt::Key_Left, Qt::NoModifier},
                                  {Qt::Key_Left, Qt::ShiftModifier},
                                  {Qt::Key_Home, Qt::NoModifier},
                                  {Qt::Key_Home, Qt::ControlModifier}}) {
        QTest::keyClick(grid, key, modifiers);
        EXPECT_GE(grid->currentIndex().column(), 1) << key;
        EXPECT_EQ(columns().count(0), 0u) << key;
    }
    // Select-all selects cells but none in column 0, and the commands' selection starts at column
    // 1 or later.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(columns().empty());
    EXPECT_EQ(columns().count(0), 0u);
    auto sel = g.selection();
    ASSERT_TRUE(sel);
    EXPECT_GE(sel->column, 1);
}
