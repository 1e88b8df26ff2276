// The transfer run from the window: walk, expansion and TrnsBook with the workbook back end, whose
// writer runs on a worker thread while the window stays responsive. The saved workbook is read back by
// openpyxl.

#include "window_fixture.h"

#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "grid/gui/grid_commands.h"
#include "transfer/driver.h"
#include "transfer/gui/transfer_commands.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::WindowWorld;

namespace {

// Stands in for the desktop's viewer that the finished workbook is handed to.
class ViewerSpy : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

// Runs the dump script with the configured Python on the saved workbook and returns all it prints,
// stderr included through 2>&1, so a failing read shows its error in the test output. A nonzero
// exit status fails the calling test with that output attached.
std::string cellsOf(const std::string& file) {
    std::string cmd = std::string(DARVICK_PYTHON) + " " + XLSX_DUMP + " '" + file + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    // fread returns 0 at end of output, which ends the loop; each pass appends only the n bytes
    // actually read.
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

// Builds three files in two levels under t, opens the window with t as the search location, then
// runs the walk and the expansion so TrnsBook has rows to transfer. Each step waits on its own
// finishing signal before the next starts.
struct Transfer {
    WindowWorld world;
    std::unique_ptr<TFrmNomvar> w;
    ViewerSpy viewer;
    transfergui::TransferCommands* commands = nullptr;

    Transfer() {
        world.tree.file("t/a/1.txt");
        world.tree.file("t/a/2.txt");
        world.tree.file("t/b.txt");
        const QString root = QString::fromStdString(world.tree.path("t"));
        // Registered before the window opens, so any file URL the window hands to the desktop
        // reaches the spy and not a real viewer.
        QDesktopServices::setUrlHandler("file", &viewer, "open");
        w = world.open();
        w->show();
        w->control<QComboBox>("ComboBox5")->setEditText(root);
        w->searchConditions()->splitLocation(root);
        w->runState().prgNum = 1;
        commands = w->findChild<transfergui::TransferCommands*>("TransferCommands");

        QSignalSpy walked(w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
        w->action("BrowsTree")->trigger();
        // The count check covers a signal emitted while trigger() was still running, before wait()
        // could start listening; the same pattern is used for the expansion and the transfer.
        EXPECT_TRUE(walked.count() > 0 || walked.wait(10000));
        auto* grid = w->findChild<gridgui::GridCommands*>();
        QSignalSpy expanded(grid, &gridgui::GridCommands::expansionFinished);
        w->action("TrnsGrid")->trigger();
        EXPECT_TRUE(expanded.count() > 0 || expanded.wait(10000));
    }
    // Unregisters the handler so no later test reaches a spy that is destroyed with this fixture.
    ~Transfer() { QDesktopServices::unsetUrlHandler("file"); }

    // The outcome, or -1 when the transfer did not finish in time.
    int run() {
        QSignalSpy finished(commands, &transfergui::TransferCommands::transferFinished);
        w->action("TrnsBook")->trigger();
        if (finished.count() == 0 && !finished.wait(30000))
            return -1;
        // The first argument of transferFinished carries the outcome as an int, compared against
        // TransferOutcome values by the tests.
        return finished.takeFirst().at(0).toInt();
    }
};

} // namespace

TEST(TransferWindow, WorkbookIsWrittenOnTheWorkerAndHandedToTheViewer) {
    Transfer t;
    ASSERT_TRUE(t.w->action("TrnsBook")->isEnabled());
    const std::string book = t.world.tree.path("out/book.xlsx");
    std::filesystem::create_directories(t.world.tree.path("out"));
    // The world's save dialog answers with saveAs, so the workbook goes to out/book.xlsx, whose
    // folder is made first.
    t.world.saveAs = QString::fromStdString(book);

    EXPECT_EQ(t.run(), static_cast<int>(transfer::TransferOutcome::Completed));
    EXPECT_FALSE(t.commands->running());
    EXPECT_EQ(t.w->statusText(), "展開データの転送が完了しました");
    for (const char* a : {"BrowsTree", "TrnsGrid", "CloseSpreadSht"})
        EXPECT_TRUE(t.w->action(a)->isEnabled()) << a;
    EXPECT_FALSE(t.w->action("P_Stop")->isEnabled());
    // The handoff to the viewer may be queued, so pending events are processed before the spy is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.viewer.opened, QStringList{QString::fromStdString(book)});

    std::string cells = cellsOf(book);
    for (const char* name : {"'1.txt'", "'2.txt'", "'b.txt'"})
        EXPECT_NE(cells.find(name), std::string::npos) << name << "\n" << cells;
}

TEST(TransferWindow, CancelledSaveLeavesNothingAndTheWindowUsable) {
    Transfer t;
    t.world.saveAs.clear(); // the save dialog is cancelled

    int outcome = t.run();
    EXPECT_NE(outcome, -1);
    // -1 is ruled out first so a timeout is not counted as a non-completed outcome.
    EXPECT_NE(outcome, static_cast<int>(transfer::TransferOutcome::Completed));
    EXPECT_FALSE(t.commands->running());
    for (const char* a : {"BrowsTree", "TrnsGrid", "TrnsBook"})
        EXPECT_TRUE(t.w->action(a)->isEnabled()) << a;
    // No workbook was produced, so CloseSpreadSht stays disabled, while TrnsBook stays enabled for
    // another try.
    EXPECT_FALSE(t.w->action("CloseSpreadSht")->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.viewer.opened.isEmpty());
}

#include "transfer_window_test.moc"
