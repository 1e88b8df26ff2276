// The folder browser: its settings and their rules, the pushes into the main window, the up button and
// the reopen walk, on a real folder tree.

#include "browser/browser_settings.h"
#include "browser/folder_browser.h"
#include "browser/ini_profile.h"
#include "browser/root_value.h"
#include "support/temp_tree.h"

#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <algorithm>

using namespace darvick::browser;
using darvick::test::TempTree;

namespace {

QString q(const std::string& s) {
    // Settings and pickers use std::string. Converting to QString lets QCOMPARE print readable
    // values on failure, with the bytes read as UTF-8.
    return QString::fromStdString(s);
}

// Makes the browser with a profile and waits until it has shown.
QPointer<TFrm_LView> openBrowser(ProfileStore* profile) {
    // A QPointer becomes null when the window is deleted, which later QTRY_VERIFY(!w) checks rely
    // on. If the window is not exposed in time, null is returned so the caller's QVERIFY(w) fails.
    QPointer<TFrm_LView> w = new TFrm_LView(profile);
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return nullptr;
    return w;
}

// The list entry for path, once the file-system model has read its folder.
QModelIndex listIndex(TFrm_LView* w, const QString& path) {
    auto* view = w->findChild<EntryListView*>("sListView");
    auto* fs = qobject_cast<QFileSystemModel*>(view->detailsView()->model());
    QModelIndex i;
    (void)QTest::qWaitFor(
        [&] {
            i = fs->index(path);
            return i.isValid() && fs->rowCount(view->detailsView()->rootIndex()) > 0;
        },
        5000);
    return i;
}

} // namespace

class BrowserTest : public QObject {
    Q_OBJECT

private slots:
    void settingsWithoutFile() {
        MemoryProfile empty;
        // An empty profile gives every default below. Every width slot is 80.
        const BrowserSettings s = readAtCreation(empty);
        QCOMPARE(s.left, 50);
        QCOMPARE(s.top, 50);
        QCOMPARE(s.width, 500);
        QCOMPARE(s.height, 400);
        QVERIFY(s.treeShown);
        QCOMPARE(s.treeWidth, 100);
        QCOMPARE(q(s.homePath), QString("[rfMyComputer]"));
        QCOMPARE(q(s.crntPath), QString("[rfMyComputer]"));
        QCOMPARE(s.viewStyle, 0);
        QCOMPARE(s.columnLimit, 16);
        for (int w : s.widths)
            QCOMPARE(w, 80);
        // The bracketed default names no folder and so cannot be a root.
        QVERIFY(!rootFolder(q(s.homePath)));
    }

    // Tree width 5 is replaced by the default 100, while 10 is kept. A limit of 0 becomes 16 at
    // creation. A limit of -3 is kept but saves no widths, and a limit of 25 is kept but saves
    // only 18 widths. Hex strings are read as numbers ("0x10" gives 16, "0x3" gives 3), and text
    // that is not a number gives the defaults.
    void settingsRules_data() {
        QTest::addColumn<QString>("treeWidth");
        QTest::addColumn<QString>("columnNum");
        QTest::addColumn<int>("expectTree");
        QTest::addColumn<int>("expectLimit");
        QTest::addColumn<int>("widthsSaved");
        QTest::newRow("narrow tree") << "5"
                                     << "16" << 100 << 16 << 16;
        QTest::newRow("tree of 10 kept") << "10"
                                         << "16" << 10 << 16 << 16;
        QTest::newRow("limit 0 becomes 16") << "150"
                                            << "0" << 150 << 16 << 16;
        QTest::newRow("limit 4") << "100"
                                 << "4" << 100 << 4 << 4;
        QTest::newRow("limit above the table") << "100"
                                               << "25" << 100 << 25 << 18;
        QTest::newRow("negative limit saves none") << "100"
                                                   << "-3" << 100 << -3 << 0;
        QTest::newRow("hex as the settings file reads it") << "0x10"
                                                           << "0x3" << 16 << 3 << 3;
        QTest::newRow("not a number gives the default") << "wide"
                                                        << "many" << 100 << 16 << 16;
    }
    void settingsRules() {
        QFETCH(QString, treeWidth);
        QFETCH(QString, columnNum);
        QFETCH(int, expectTree);
        QFETCH(int, expectLimit);
        QFETCH(int, widthsSaved);
        MemoryProfile p;
        p.writeString("Window02", "TreeViewWidth", treeWidth.toStdString());
        p.writeString("sListView", "ColumnNum", columnNum.toStdString());
        // The widths are written under "SLISTVIEW" and "columnw" while the output is checked under
        // "sListView" and "ColumnW". The expected 101+i values therefore show that reading ignores
        // the letter case of section and key.
        for (int i = 1; i <= 18; ++i)
            p.writeInt("SLISTVIEW", "columnw" + std::to_string(i), 100 + i);
        const BrowserSettings s = readAtCreation(p);
        QCOMPARE(s.treeWidth, expectTree);
        QCOMPARE(s.columnLimit, expectLimit);
        // This is how many width slots are filled from the profile: the limit clamped to 0..17.
        // Limit 16 fills slots 0 to 15 with 101 to 116 and leaves the rest at 80. Limit 25 fills
        // 17 slots even though 18 widths were stored, and limit -3 fills none.
        const int read = std::min(std::max(expectLimit, 0), 17);
        for (int i = 0; i < kWidthSlots; ++i)
            QCOMPARE(s.widths[static_cast<std::size_t>(i)], i < read ? 101 + i : 80);

        MemoryProfile out;
        // Writing into a fresh profile isolates what a hide stores: ColumnNum equal to the limit
        // (the -99 default makes a missing key fail), and ColumnW1 up to ColumnW<widthsSaved> with
        // nothing beyond.
        writeAtHide(out, s);
        QCOMPARE(out.readInt("sListView", "ColumnNum", -99), expectLimit);
        for (int i = 1; i <= 19; ++i)
            QCOMPARE(out.contains("sListView", "ColumnW" + std::to_string(i)), i <= widthsSaved);
    }

    void settingsRoundTrip() {
        BrowserSettings s;
        // A negative left and large top check that positions are stored as given. The non-ASCII
        // paths check that text survives unchanged.
        s.left = -20;
        s.top = 900;
        s.width = 640;
        s.height = 480;
        s.treeShown = false;
        s.treeWidth = 220;
        s.homePath = "/srv/共有";
        s.crntPath = "/srv/共有/資料";
        s.crntPathIndex = 3;
        s.viewStyle = 3;
        s.widths[0] = 300;
        s.widths[15] = 45;
        MemoryProfile p;
        writeAtHide(p, s);
        // A hidden tree is stored as the text "0".
        QCOMPARE(q(p.readString("Window02", "TreeViewSW", "")), QString("0"));
        const BrowserSettings back = readAtCreation(p);
        QCOMPARE(back.left, -20);
        QCOMPARE(back.top, 900);
        QCOMPARE(back.width, 640);
        QCOMPARE(back.height, 480);
        QVERIFY(!back.treeShown);
        QCOMPARE(back.treeWidth, 220);
        QCOMPARE(q(back.homePath), q(s.homePath));
        QCOMPARE(q(back.crntPath), q(s.crntPath));
        QCOMPARE(back.crntPathIndex, 3);
        QCOMPARE(back.viewStyle, 3);
        QCOMPARE(back.widths[0], 300);
        QCOMPARE(back.widths[15], 45);

        // A later show takes the column limit as stored, 0 included.
        p.writeInt("sListView", "ColumnNum", 0);
        BrowserSettings later = back;
        // Unlike readAtCreation, which turns 0 into 16, rereadAtShow keeps 0. With a limit of 0,
        // even a four-column details list does not qualify.
        rereadAtShow(p, later);
        QCOMPARE(later.columnLimit, 0);
        QVERIFY(!listQualifies(true, 4, later.columnLimit));
    }

    // A list qualifies only in details view with at least three columns and no more columns than
    // the limit. Two columns fail and three pass; 5 over a limit of 4 fails, while 4 of 4 passes.
    void qualifies_data() {
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("expected");
        QTest::newRow("details, 4 of 16") << true << 4 << 16 << true;
        QTest::newRow("two columns") << true << 2 << 16 << false;
        QTest::newRow("three columns") << true << 3 << 16 << true;
        QTest::newRow("more than the limit") << true << 5 << 4 << false;
        QTest::newRow("exactly the limit") << true << 4 << 4 << true;
        QTest::newRow("icon view") << false << 4 << 16 << false;
    }
    void qualifies() {
        QFETCH(bool, details);
        QFETCH(int, columns);
        QFETCH(int, limit);
        QFETCH(bool, expected);
        QCOMPARE(listQualifies(details, columns, limit), expected);
    }

    // pickedEntry splits a path into the name, the full path and the parent. The root "/" has an
    // empty name and is its own parent. Spaces and non-ASCII names pass through unchanged.
    void pushes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::newRow("folder below the root") << "/data"
                                               << "data"
                                               << "/";
        QTest::newRow("file") << "/a/b.txt"
                              << "b.txt"
                              << "/a";
        QTest::newRow("the root itself") << "/"
                                         << ""
                                         << "/";
        QTest::newRow("deep folder") << "/home/u/資料 2024"
                                     << "資料 2024"
                                     << "/home/u";
    }
    void pushes() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        const PickedEntry e = pickedEntry(path.toStdString());
        QCOMPARE(q(e.name), name);
        QCOMPARE(q(e.path), path);
        QCOMPARE(q(e.parent), parent);
    }

    // With a path root, up is enabled only below the root. The keyword root rfMyComputer keeps up
    // enabled even at "/". The after-click rule also compares the display name with the root: in
    // the last row the root "Desk" equals the display name, so it gives false while upEnabled
    // gives true.
    void upRule_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("afterClickAtRoot");
        QTest::newRow("path root, at the root") << "/srv/a"
                                                << "a"
                                                << "/srv/a" << false << false;
        QTest::newRow("path root, below it") << "/srv/a/b"
                                             << "b"
                                             << "/srv/a" << true << true;
        QTest::newRow("keyword root stays enabled") << "/"
                                                    << "/"
                                                    << "rfMyComputer" << true << true;
        QTest::newRow("root equal to the display name") << "/x/Desk"
                                                        << "Desk"
                                                        << "Desk" << true << false;
    }
    void upRule() {
        QFETCH(QString, current);
        QFETCH(QString, display);
        QFETCH(QString, root);
        QFETCH(bool, enabled);
        QFETCH(bool, afterClickAtRoot);
        QCOMPARE(upEnabled(current.toStdString(), root.toStdString()), enabled);
        QCOMPARE(upEnabledAfterClickAtRoot(current.toStdString(), display.toStdString(), root.toStdString()),
                 afterClickAtRoot);
    }

    void reopenChainRules() {
        TempTree t;
        t.folder("Data/inner/deep");
        t.folder("data");
        t.folder("Other");
        const std::string root = t.path();
        // Subfolder names are sorted so the walk does not depend on the order the directory
        // returns them in.
        const FolderLister list = [](const std::string& folder) {
            std::vector<std::string> names;
            for (const QString& n : QDir(q(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                names.push_back(n.toStdString());
            std::sort(names.begin(), names.end());
            return names;
        };
        // Letter case may differ; an exact name wins over one that differs only in case.
        auto chain = reopenChain(root + "/DATA/Inner", root, root, list);
        QCOMPARE(chain.size(), std::size_t(2));
        QCOMPARE(q(chain[1]), q(root + "/Data/inner"));
        // Both "Data" and "data" exist, and the exact-case "data" is chosen.
        chain = reopenChain(root + "/data", root, root, list);
        QCOMPARE(q(chain.at(0)), q(root + "/data"));
        // A missing folder stops the walk where it was.
        chain = reopenChain(root + "/Data/gone/deep", root, root, list);
        QCOMPARE(chain.size(), std::size_t(1));
        // Doubled separators are empty names and skipped.
        chain = reopenChain(root + "//Data//inner/", root, root, list);
        QCOMPARE(chain.size(), std::size_t(2));
        // A path equal to the root gives an empty chain, and so does a path outside it. An empty
        // chain also results when the second argument is the keyword rfDeskTop rather than the
        // folder.
        QVERIFY(reopenChain(root, root, root, list).empty());
        QVERIFY(reopenChain("/elsewhere/Data", root, root, list).empty());
        QVERIFY(reopenChain(root + "/Data", "rfDeskTop", root, list).empty());
    }

    void windowWithoutSettings() {
        MemoryProfile profile;
        // With no settings the window uses its defaults: 500 by 400, the rfDeskTop root at
        // desktopFolder(), large icons, and a visible tree 100 pixels wide.
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString::fromUtf8("ファイル・リスト　ビュー"));
        QCOMPARE(w->size(), QSize(500, 400));
        QCOMPARE(w->rootValue(), QString("rfDeskTop"));
        QCOMPARE(w->rootFolder(), desktopFolder());
        QVERIFY(w->findChild<QAction*>("viewLargeAction")->isChecked());
        QVERIFY(w->findChild<QTreeView*>("sTreeView")->isVisible());
        QCOMPARE(w->findChild<QSplitter*>("Splitter1")->sizes().value(0), 100);
        QCOMPARE(w->settings().columnLimit, 16);
        // Centred in the work area of its monitor.
        const QRect wa = w->screen()->availableGeometry();
        // Only the horizontal centre is checked. The 1-pixel tolerance absorbs integer rounding
        // when the window and work-area widths differ by an odd amount.
        QVERIFY(qAbs(w->geometry().center().x() - wa.center().x()) <= 1);
        w->close();
        // This waits until the window is deleted after close, so the profile reads below see what
        // the hide wrote.
        QTRY_VERIFY(!w);
        QCOMPARE(profile.readInt("Window02", "Width", 0), 500);
        QCOMPARE(q(profile.readString("Window02", "HomePath", "")), QString("[rfMyComputer]"));
        QCOMPARE(profile.readInt("sListView", "ColumnNum", 0), 16);
        // The default limit of 16 stores ColumnW1 to ColumnW16 and no ColumnW17.
        QVERIFY(profile.contains("sListView", "ColumnW16"));
        QVERIFY(!profile.contains("sListView", "ColumnW17"));
    }

    // A stored size larger than the screen: the window shrinks to the work area, its frame inside it.
    void windowFitsTheWorkArea() {
        MemoryProfile profile;
        const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
        // The oversize values are rewritten on each pass because the first close stores the fitted
        // size. The second pass also hides and shows again, so fitting is checked on a re-show
        // too.
        for (int reopen = 0; reopen < 2; ++reopen) {
            profile.writeInt("Window02", "Width", wa.width() + 300);
            profile.writeInt("Window02", "Height", wa.height() + 200);
            QPointer<TFrm_LView> w = openBrowser(&profile);
            QVERIFY(w);
            if (reopen) {
                w->hide();
                w->show();
            }
            QVERIFY2(wa.contains(w->frameGeometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                     .arg(w->frameGeometry().x())
                                                                     .arg(w->frameGeometry().y())
                                                                     .arg(w->frameGeometry().width())
                                                                     .arg(w->frameGeometry().height())));
            w->close();
            QTRY_VERIFY(!w);
        }
    }

    void windowPushesPickedEntries() {
        TempTree t;
        t.file("data/b.txt", "x");
        t.folder("data/sub");
        const QString root = q(t.path());
        MemoryProfile profile;
        // The stored home path is padded with spaces. rootFolder must still equal the bare path,
        // so the value is trimmed.
        profile.writeString("Window02", "HomePath", "  " + t.path() + "  ");
        // View style 3 is details, where each entry has a row whose rectangle can be clicked.
        profile.writeInt("sListView", "ViewStyleNum", 3);
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        QCOMPARE(w->rootFolder(), root);
        QSignalSpy picked(w.data(), &TFrm_LView::entryPicked);

        QVERIFY(w->navigateTo(root + "/data"));
        // Navigating to a folder pushes that folder as picked (name, path, parent) and shows its
        // path in the path box.
        QCOMPARE(picked.last(), (QList<QVariant>{"data", root + "/data", root}));
        QCOMPARE(w->findChild<QComboBox*>("scbPath")->currentText(), root + "/data");

        auto* list = w->findChild<EntryListView*>("sListView")->detailsView();
        const QModelIndex file = listIndex(w, root + "/data/b.txt");
        QVERIFY(file.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(file).center());
        QCOMPARE(picked.last(), (QList<QVariant>{"b.txt", root + "/data/b.txt", root + "/data"}));
        QCOMPARE(w->statusText(), root + "/data/b.txt");
        // A press where no entry is, with any button, empties the status bar.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            // The file is clicked again on each pass so the status bar holds its path before the
            // empty press. Otherwise the second pass would start from an empty status and prove
            // nothing.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(file).center());
            QCOMPARE(w->statusText(), root + "/data/b.txt");
            QTest::mousePress(list->viewport(), button, {}, QPoint(5, list->viewport()->height() - 5));
            QCOMPARE(w->statusText(), QString());
            // The release completes the press so the next pass starts with no button held.
            QTest::mouseRelease(list->viewport(), button, {}, QPoint(5, list->viewport()->height() - 5));
        }

        // A double click on a file picks it and opens nothing: the views stay in the folder.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(file).center());
        QCOMPARE(w->currentFolder(), root + "/data");

        const QModelIndex sub = listIndex(w, root + "/data/sub");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sub).center());
        QCOMPARE(picked.last(), (QList<QVariant>{"sub", root + "/data/sub", root + "/data"}));
        // A double click on a folder, unlike on a file, enters it.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sub).center());
        QCOMPARE(w->currentFolder(), root + "/data/sub");

        // Outside the root nothing moves.
        QVERIFY(!w->navigateTo("/"));
        // navigateTo("/") returned false and the folder is unchanged.
        QCOMPARE(w->currentFolder(), root + "/data/sub");
        w->close();
    }

    void windowRefreshGestures() {
        TempTree t;
        t.file("data/b.txt", "x");
        t.folder("data/sub");
        const QString root = q(t.path());
        MemoryProfile profile;
        profile.writeString("Window02", "HomePath", t.path());
        profile.writeInt("sListView", "ViewStyleNum", 3);
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        QVERIFY(w->navigateTo(root + "/data"));
        auto* list = w->findChild<EntryListView*>("sListView");
        // The list first holds b.txt and sub. The folder "new" is made afterwards, so it is absent
        // until the list is read again.
        QTRY_COMPARE(list->entryCount(), 2);
        t.folder("data/new");

        // The tree read again from the top keeps the folder in use, and shows what the disk holds now.
        auto* tree = w->findChild<QTreeView*>("sTreeView");
        // The double click lands near the bottom of the tree's viewport rather than on a named
        // item.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 5));
        QCOMPARE(w->currentFolder(), root + "/data");
        QCOMPARE(tree->model()->data(tree->currentIndex()).toString(), QString("data"));
        QTRY_COMPARE(list->entryCount(), 3);

        // The path box: a list with entries is emptied; an empty one is read again.
        QLineEdit* path = w->findChild<QComboBox*>("scbPath")->lineEdit();
        QTest::mouseDClick(path, Qt::LeftButton);
        // The first double click empties both the entry count and the model rows while keeping the
        // current folder.
        QCOMPARE(list->entryCount(), 0);
        QCOMPARE(list->detailsView()->model()->rowCount(list->detailsView()->rootIndex()), 0);
        QCOMPARE(w->currentFolder(), root + "/data");
        // The second double click, on an empty list, reads the folder again and now finds three
        // entries, including "new".
        QTest::mouseDClick(path, Qt::LeftButton);
        QTRY_COMPARE(list->entryCount(), 3);
        QVERIFY(listIndex(w, root + "/data/new").isValid());
        w->close();
    }

    void windowUpButton() {
        TempTree t;
        t.folder("a/b");
        const QString root = q(t.path());
        MemoryProfile profile;
        profile.writeString("Window02", "HomePath", t.path());
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        // The window opens at its root, so up starts disabled and is enabled once below it.
        QVERIFY(!w->upButtonEnabled());
        QVERIFY(w->navigateTo(root + "/a/b"));
        QVERIFY(w->upButtonEnabled());
        w->goUp();
        QCOMPARE(w->currentFolder(), root + "/a");
        w->goUp();
        QCOMPARE(w->currentFolder(), root);
        QVERIFY(!w->upButtonEnabled());

        // With a keyword root the button never turns itself off at the root.
        QVERIFY(w->setRoot("RFMYCOMPUTER"));
        QCOMPARE(w->currentFolder(), QString("/"));
        QVERIFY(w->upButtonEnabled());
        w->goUp();
        QVERIFY(w->upButtonEnabled());
        QCOMPARE(w->currentFolder(), QString("/"));
        // The bracketed form is rejected, and the root stays as it was.
        QVERIFY(!w->setRoot("[rfMyComputer]"));
        QCOMPARE(w->rootValue(), QString("RFMYCOMPUTER"));
        w->close();
    }

    void windowHomeAndReopen() {
        TempTree t;
        t.folder("Projects/alpha/src");
        const QString root = q(t.path());
        MemoryProfile profile;
        profile.writeString("Window02", "HomePath", t.path());
        // The stored current path differs in letter case from the disk. The window must still open
        // at the real-case folder.
        profile.writeString("Window02", "CrntPATH", t.path() + "/projects/ALPHA/src");
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        QCOMPARE(w->currentFolder(), root + "/Projects/alpha/src");

        // "ホーム設定" makes the shown folder root and home; both outlive the window.
        QVERIFY(w->navigateTo(root + "/Projects"));
        w->makeCurrentFolderHome();
        QCOMPARE(w->rootFolder(), root + "/Projects");
        // Up is disabled right away because the shown folder is now the root.
        QVERIFY(!w->upButtonEnabled());
        QVERIFY(w->navigateTo(root + "/Projects/alpha"));
        w->close();
        // Closing stores the new home and the folder shown at close, and the reopened window
        // restores both.
        QCOMPARE(q(profile.readString("Window02", "HomePath", "")), root + "/Projects");
        QCOMPARE(q(profile.readString("Window02", "CrntPATH", "")), root + "/Projects/alpha");

        w = openBrowser(&profile);
        QVERIFY(w);
        QCOMPARE(w->rootFolder(), root + "/Projects");
        QCOMPARE(w->currentFolder(), root + "/Projects/alpha");
        w->close();
    }

    void windowColumnWidths() {
        TempTree t;
        t.file("f.txt");
        MemoryProfile profile;
        profile.writeString("Window02", "HomePath", t.path());
        profile.writeInt("sListView", "ViewStyleNum", 3);
        // A stored limit of 0 becomes 16 at creation, so the stored widths 150 and 60 apply to the
        // first two columns.
        profile.writeInt("sListView", "ColumnNum", 0);
        profile.writeInt("sListView", "ColumnW1", 150);
        profile.writeInt("sListView", "ColumnW2", 60);
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        QVERIFY(w->findChild<QAction*>("viewDetailsAction")->isChecked());
        auto* view = w->findChild<EntryListView*>("sListView");
        QCOMPARE(view->columnWidth(0), 150);
        QCOMPARE(view->columnWidth(1), 60);
        view->setColumnWidth(0, 210);
        // rememberColumnWidths copies the view's widths into the settings. The close then saves
        // ColumnNum as 16, not the 0 that was stored, together with the new width 210.
        w->rememberColumnWidths();
        w->close();
        QCOMPARE(profile.readInt("sListView", "ColumnNum", 0), 16);
        QCOMPARE(profile.readInt("sListView", "ColumnW1", 0), 210);
        QVERIFY(profile.contains("sListView", "ColumnW16"));

        // A limit below the list's four columns neither gives nor takes widths.
        profile.writeInt("sListView", "ColumnNum", 2);
        w = openBrowser(&profile);
        QVERIFY(w);
        view = w->findChild<EntryListView*>("sListView");
        QVERIFY(view->columnWidth(0) != 210);
        view->setColumnWidth(0, 333);
        w->rememberColumnWidths();
        // With a limit of 2 the settings keep 210 although the view shows 333.
        QCOMPARE(w->settings().widths[0], 210);
        w->close();
    }

    void windowSettingsInTheSettingsFile() {
        TempTree t;
        t.folder("work/2024");
        const std::string file = t.path("darvick.ini");
        darvick::IniFile ini;
        // The browser reads and writes through an IniProfile wrapping this IniFile. The
        // "Condition" section belongs to no browser setting and must survive the save.
        ini.parse("[Condition]\r\nTheme=2\r\n[Window02]\r\nHomePath=" + t.path() +
                  "\r\nCrntPATH=" + t.path() + "/work/2024\r\n");
        IniProfile profile(ini);
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        QCOMPARE(w->currentFolder(), q(t.path("work/2024")));
        w->setViewStyle(1);
        w->close();
        // The save happens after close because the browser writes its settings when the window
        // hides.
        QVERIFY(ini.save(file));

        darvick::IniFile back;
        QVERIFY(back.load(file));
        QCOMPARE(back.readInt("Condition", "Theme", 0), 2);
        QCOMPARE(back.readInt("sListView", "ViewStyleNum", 0), 1);
        // The section is read as "window02" in lower case and still found, so IniFile section
        // lookup ignores case.
        QCOMPARE(back.readInt("window02", "Width", 0), 500);
        IniProfile again(back);
        w = openBrowser(&again);
        QVERIFY(w);
        QCOMPARE(w->currentFolder(), q(t.path("work/2024")));
        // View style 1, set before the save, returns as small icons. Style 0 is large icons, 2 is
        // list and 3 is details.
        QVERIFY(w->findChild<QAction*>("viewSmallAction")->isChecked());
        w->close();
    }

    void windowViewStylesAndTree() {
        MemoryProfile profile;
        // Style 7 matches no view and is expected to fall back to details. A stored TreeViewSW of
        // 0 starts with the tree hidden.
        profile.writeInt("sListView", "ViewStyleNum", 7);
        profile.writeInt("Window02", "TreeViewSW", 0);
        QPointer<TFrm_LView> w = openBrowser(&profile);
        QVERIFY(w);
        // An unknown style shows details with no view button down.
        for (const char* name : {"viewLargeAction", "viewSmallAction", "viewListAction", "viewDetailsAction"})
            QVERIFY(!w->findChild<QAction*>(name)->isChecked());
        QVERIFY(w->findChild<EntryListView*>("sListView")->isDetails());
        auto* tree = w->findChild<QTreeView*>("sTreeView");
        QVERIFY(!tree->isVisible());
        // Triggering the action shows the tree and checks the action. The close then stores
        // TreeViewSW as 1.
        w->findChild<QAction*>("treeNaviAction")->trigger();
        QVERIFY(tree->isVisible());
        QVERIFY(w->findChild<QAction*>("treeNaviAction")->isChecked());
        w->findChild<QAction*>("viewListAction")->trigger();
        // The list view action sets style 2, which the close stores as ViewStyleNum.
        QCOMPARE(w->settings().viewStyle, 2);
        w->close();
        QCOMPARE(profile.readInt("Window02", "TreeViewSW", 0), 1);
        QCOMPARE(profile.readInt("sListView", "ViewStyleNum", 0), 2);
    }
};

QTEST_MAIN(BrowserTest)
#include "browser_test.moc"
