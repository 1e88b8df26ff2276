// The expansion as the window runs it (worker thread, progress on the window's thread, column fitting)
// on a tree, timed from the command to the finished grid, then a scroll through the whole view.
//
//   grid_window_bench ROOT [tree|branch|all] [PICTURE.png]   (the picture: the window after the scroll)

#include "explore/walk.h"
#include "grid/gui/grid_commands.h"
#include "support/grid_host_controls.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>

using namespace darvick;
using namespace darvick::gridgui;

namespace {

// Times a grid expansion run against a shown Qt window, as the application's window would run it.
// BenchWindow is the host: most of its callbacks return fixed values or do nothing, while the
// grid, the progress bar, the stop flag, the search list and the layout index are real members.
// main first walks the tree into the list that searchResult() returns. Then it starts the
// expansion through GridCommands on that host and waits for its finished signal. Last, it steps
// the grid's scroll bar through the whole view, repainting at each step.
class BenchWindow : public GridHost {
public:
    BenchWindow() {
        auto* central = new QWidget(&window);
        auto* v = new QVBoxLayout(central);
        // What the grid's commands reach, as the window lays it out; the rest stays null.
        test::addGridControls(v, &window, c, a);
        grid = c.JvStringGrid1;
        progress = new QProgressBar(central);
        window.setCentralWidget(central);
        window.resize(1200, 800);
        // repaint() on a hidden widget paints nothing, so the window is shown before any timing.
        window.show();
    }

    QWidget* hostWindow() override { return &window; }
    const ui::MainControls& controls() const override { return c; }
    const ui::MainActions& actions() const override { return a; }
    void setStatusText(const QString&) override {}
    QProgressBar* progressBar() override { return progress; }
    void setStatusPanel0Width(int) override {}
    // The flag starts false and nothing here sets it, so the expansion is never asked to stop.
    std::atomic<bool>& stopFlag() override { return stop; }
    void setOperationRunning(bool) override {}
    const SearchResult& searchResult() const override { return list; }
    bool lyCpyFlg() const override { return false; }
    int locNum() const override { return 1; }
    int layoutIndex() const override { return layout; }
    int cDpi() const override { return 96; }
    // Together with 96 DPI this keeps every size at one to one.
    int px(int screenPixels) const override { return screenPixels; }
    QString datPath() const override { return {}; }
    void setDatPath(const QString&) override {}
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void showError(const QString&) override {}
    void setSelCpyFlg(bool) override {}

    QMainWindow window;
    ui::MainControls c;
    ui::MainActions a;
    QTableView* grid;
    QProgressBar* progress;
    std::atomic<bool> stop{false};
    SearchResult list;
    // 1 matches the default "tree" argument; main replaces it from argv[2].
    int layout = 1;
};

} // namespace

int main(int argc, char** argv) {
    // A platform the caller chose is kept; otherwise offscreen lets the bench run without a
    // display. This must be set before QApplication, which picks the platform when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: grid_window_bench ROOT [tree|branch|all]\n");
        return 2;
    }
    BenchWindow w;
    std::string layout = argc > 2 ? argv[2] : "tree";
    // Anything other than "branch" or "all", including a misspelling, gives layout 1.
    w.layout = layout == "branch" ? 2 : layout == "all" ? 0 : 1;
    SearchConditions c;
    c.root = argv[1];
    c.condition = SearchCondition::Both;
    WalkObserver quiet;
    QElapsedTimer t;
    t.start();
    // The walk is timed on its own, so the expansion time does not include it.
    w.list = walkTree(c, quiet);
    double walk = t.elapsed() / 1000.0;

    GridCommands commands(w);
    // The spy exists before the command starts, so a finish signalled during TrnsGridExecute
    // itself is still caught.
    QSignalSpy done(&commands, &GridCommands::expansionFinished);
    t.restart();
    commands.TrnsGridExecute();
    // wait() runs the event loop, which lets progress and fitting on the window's thread proceed;
    // the loop repeats until the signal arrives, so no timeout ends the run early.
    while (done.isEmpty())
        done.wait(60000);
    double expand = t.elapsed() / 1000.0;

    // Page through the whole view, painting each page.
    QScrollBar* bar = w.grid->verticalScrollBar();
    t.restart();
    int pages = 0;
    qint64 slowest = 0;
    QElapsedTimer page;
    // With a maximum of 100000 the step is 250, giving values 0 to 100000 and 401 pages; with a
    // maximum of 300 the step is 1, giving 301 pages.
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->maximum() / 400), ++pages) {
        page.restart();
        bar->setValue(v);
        // repaint() paints at once rather than queueing, so each page time includes the painting.
        w.grid->viewport()->repaint();
        slowest = std::max(slowest, page.nsecsElapsed());
    }
    std::printf("walk %.3f s, %zu rows; window expansion with fitting %.3f s; %d scroll steps in %.3f s, "
                "slowest %.1f ms\n",
                walk, w.list.paths.size(), expand, pages, t.elapsed() / 1000.0, slowest / 1e6);
    if (argc > 3) {
        // The picture is taken with the view back at its first rows.
        bar->setValue(0);
        w.window.grab().save(QString::fromLocal8Bit(argv[3]));
    }
    return 0;
}
