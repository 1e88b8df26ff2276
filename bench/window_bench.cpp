// The main window under a large walk: how long the walk takes from the window, the longest pause of
// the window's event loop meanwhile (a timer asks every 5 ms), and how long the finished list takes to
// show and to scroll from top to bottom.
//
//   QT_QPA_PLATFORM=offscreen window_bench ROOT

#include "app/DarvickMain.h"
#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_bench ROOT\n");
        return 2;
    }
    StartOptions options;
    options.arguments = {};
    options.programFolder = QDir::tempPath();
    TFrmNomvar w(options);
    w.show();
    const QString root = QString::fromLocal8Bit(argv[1]);
    w.control<QComboBox>("ComboBox5")->setEditText(root);
    w.searchConditions()->splitLocation(root);

    QElapsedTimer clock, gap;
    qint64 longest = 0, longestAt = 0, longestLater = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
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
    w.action("BrowsTree")->trigger();
    loop.exec();
    const qint64 walkMs = clock.elapsed();
    ticker.stop();

    auto* list = w.control<QListView>("JvListBox1");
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
    return 0;
}
