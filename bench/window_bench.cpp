// The main window under a large walk: how long the walk takes from the window, with the search list
// filling as it goes, against the command line's walk of the same tree in the same run (darvick-cli
// list, before and after the window's walk), the longest pause of the window's event loop meanwhile (a
// timer asks every 5 ms), how often the list grew, and how long the finished list takes to show and to
// scroll from top to bottom. With --expand the window then expands the list into the grid, and with
// --xlsx OUT also transfers the grid to a workbook saved as OUT (the stages a memory profiler is run
// over: bench/window_memory.sh). With --calc the grid goes to a Calc document instead, in a headless office
// of the window's own started for it (as darvick-cli sheet -o x.ods starts one), optionally with split
// sheets at a level (--split, as darvick-cli's) and extra columns (--columns, chosen before the walk).
// --both searches files and folders (darvick-cli's --what both) instead of the window's last choice.
//
//   QT_QPA_PLATFORM=offscreen window_bench ROOT [--expand] [--xlsx OUT | --calc] [--split LEVEL]
//                                              [--columns LIST] [--both] [--cli DARVICK_CLI | --no-cli]

#include "app/DarvickMain.h"
#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "grid/gui/grid_commands.h"
#include "transfer/calc/calc_backend.h"
#include "transfer/gui/transfer_commands.h"
#include "ui/extra_columns_chooser.h"
#include "ui/messages.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

class NoViewer : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { std::fprintf(stderr, "not opened: %s\n", qPrintable(url.toString())); }
};

// The command line's walk of root into /dev/null, in milliseconds; -1 when it could not run.
qint64 cliWalkMs(const QString& cli, const QString& root) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(cli, {"list", root, "--quiet"});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return clock.elapsed();
}

// User and system seconds of the whole process (every thread) so far.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_bench ROOT [--expand] [--xlsx OUT]\n");
        return 2;
    }
    bool expand = false, calc = false, both = false;
    int splitLevel = 0;
    QString xlsx, columns;
    QString cli = QCoreApplication::applicationDirPath() + "/../darvick-cli";
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc) {
            cli = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-cli") == 0) {
            cli.clear();
        } else if (std::strcmp(argv[i], "--expand") == 0) {
            expand = true;
        } else if (std::strcmp(argv[i], "--xlsx") == 0 && i + 1 < argc) {
            expand = true;
            xlsx = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--calc") == 0) {
            expand = calc = true;
        } else if (std::strcmp(argv[i], "--split") == 0 && i + 1 < argc) {
            splitLevel = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--both") == 0) {
            both = true;
        } else if (std::strcmp(argv[i], "--columns") == 0 && i + 1 < argc) {
            columns = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Boxes would wait for a user: print them and answer yes; the save dialog gets OUT.
    darvick::ui::setMessageHook({[](darvick::ui::MessageKind, const QString& text) {
                                     std::fprintf(stderr, "message: %s\n", qPrintable(text));
                                     return darvick::ui::Reply::Yes;
                                 },
                                 [&](const darvick::ui::SaveDialogRequest&) { return xlsx; },
                                 [](const QString&) {}});
    // The finished workbook is handed to the desktop's viewer; nothing is to be opened here.
    NoViewer noViewer;
    QDesktopServices::setUrlHandler("file", &noViewer, "open");
    StartOptions options;
    options.arguments = {};
    options.programFolder = QDir::tempPath();
    TFrmNomvar w(options);
    w.show();
    const QString root = QString::fromLocal8Bit(argv[1]);
    const qint64 cliBefore = cli.isEmpty() ? -1 : cliWalkMs(cli, root);
    w.controls().ComboBox5->setEditText(root);
    w.searchConditions()->splitLocation(root);
    if (!columns.isEmpty())
        w.controls().ExtraColumns->setColumns(columns);
    if (both)
        w.controls().RadioGroup1->setItemIndex(2);

    QElapsedTimer clock, gap;
    qint64 longest = 0, longestAt = 0, longestLater = 0;
    QTimer ticker;
    ticker.setInterval(5);
    auto* list = w.controls().JvListBox1;
    auto* count = w.controls().Edit4;
    QString countSeen;
    int growths = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (count->text() != countSeen) {
            countSeen = count->text();
            ++growths;
        }
        const qint64 g = gap.restart();
        if (g > longest) {
            longest = g;
            longestAt = clock.elapsed();
        }
        // Pauses after the first half second leave out the walk's one-off start (controls disabled).
        if (clock.elapsed() > 500)
            longestLater = std::max(longestLater, g);
    });
    QEventLoop loop;
    QObject::connect(w.treeWalk(), &darvick::ui::TreeWalkCommand::walkFinished, &loop, &QEventLoop::quit);
    clock.start();
    gap.start();
    ticker.start();
    w.actions().BrowsTree->trigger();
    loop.exec();
    const qint64 walkMs = clock.elapsed();
    ticker.stop();
    const qint64 cliAfter = cli.isEmpty() ? -1 : cliWalkMs(cli, root);

    clock.restart();
    list->repaint();
    const qint64 showMs = clock.elapsed();
    clock.restart();
    QScrollBar* bar = list->verticalScrollBar();
    for (int i = 0; i <= 20; ++i) {
        bar->setValue(bar->maximum() / 20 * i);
        list->repaint();
    }
    const qint64 scrollMs = clock.elapsed();
    std::printf("lines %zu\nwalk from the window %lld ms\nlongest event-loop pause during the walk %lld ms "
                "(ending at %lld ms); after the first 500 ms %lld ms\n"
                "first paint of the list %lld ms\n21 scroll steps top to bottom %lld ms\n",
                w.runState().search.paths.size(), static_cast<long long>(walkMs),
                static_cast<long long>(longest), static_cast<long long>(longestAt),
                static_cast<long long>(longestLater), static_cast<long long>(showMs),
                static_cast<long long>(scrollMs));
    std::printf("the list grew %d times during the walk (the last count seen: %s)\n", growths,
                qPrintable(countSeen));
    if (cliBefore >= 0 && cliAfter >= 0) {
        const qint64 cliMs = std::max<qint64>(1, (cliBefore + cliAfter) / 2);
        std::printf("darvick-cli list of the same tree %lld ms before, %lld ms after; window / cli %.2f\n",
                    static_cast<long long>(cliBefore), static_cast<long long>(cliAfter),
                    static_cast<double>(walkMs) / static_cast<double>(cliMs));
    } else if (!cli.isEmpty()) {
        std::printf("darvick-cli could not walk the tree (%s)\n", qPrintable(cli));
    }
    std::fflush(stdout);

    if (expand) {
        auto* grid = w.findChild<darvick::gridgui::GridCommands*>();
        QObject::connect(grid, &darvick::gridgui::GridCommands::expansionFinished, &loop, &QEventLoop::quit);
        clock.restart();
        w.actions().TrnsGrid->trigger();
        loop.exec();
        std::printf("expansion from the window %lld ms, %zu rows\n", static_cast<long long>(clock.elapsed()),
                    grid->grid().rowCount());
        std::fflush(stdout);
    }
    if (!xlsx.isEmpty() || calc) {
        auto* transfer = w.findChild<darvick::transfergui::TransferCommands*>("TransferCommands");
        if (calc) {
            w.applyPrgNum(2, true);
            transfer->setBackendFactory(
                [](darvick::transfer::BackendKind, darvick::transfer::BackendOptions) {
                    darvick::calc::CalcBackendOptions o;
                    o.launch.headless = true;
                    return std::unique_ptr<darvick::transfer::SpreadsheetBackend>(
                        std::make_unique<darvick::calc::CalcBackend>(std::move(o)));
                });
        } else {
            w.runState().prgNum = 1;
        }
        if (splitLevel > 1) {
            w.controls().CheckBox3->setChecked(true);
            w.controls().ComboBox1->setCurrentIndex(splitLevel - 1);
        }
        int outcome = -1;
        QObject::connect(transfer, &darvick::transfergui::TransferCommands::transferFinished, &loop,
                         [&](int o) {
                             outcome = o;
                             loop.quit();
                         });
        const double cpu = cpuSeconds();
        clock.restart();
        w.actions().TrnsBook->trigger();
        loop.exec();
        std::printf("%s transfer from the window %lld ms (cpu %.3f s), outcome %d\n", calc ? "calc" : "xlsx",
                    static_cast<long long>(clock.elapsed()), cpuSeconds() - cpu, outcome);
    }
    QDesktopServices::unsetUrlHandler("file");
    return 0;
}

#include "window_bench.moc"
