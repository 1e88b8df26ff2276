// The window as a Japanese desktop program: Qt's own texts in Japanese, exact captions, the keys of the
// search list, entries that can't be opened, and where a first start puts the window.

#include "window_fixture.h"

#include "browser/folder_browser.h"
#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "ui/desktop_open.h"
#include "ui/item_view_keys.h"
#include "ui/japanese.h"
#include "ui/stop_confirm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLayout>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::WindowWorld;

TEST(JapaneseWindow, QuestionBoxesAnswerInJapaneseUnderTheApplicationTitle) {
    // Qt's own translations must be installed for the Japanese button texts; the streamed text
    // names the package when they are not.
    ASSERT_TRUE(ui::installQtJapanese(*QCoreApplication::instance())) << "qt6-translations-l10n missing";
    // With the hook emptied, ask shows a real QMessageBox, which the timer below finds as the
    // active modal widget.
    ui::setMessageHook({});
    QString title, yes, no;
    QMessageBox::StandardButton preset = QMessageBox::NoButton;
    // A zero-delay timer fires only once an event loop runs, here the box's own modal loop inside
    // ask; it records the box and clicks No to end that loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        // The preset is read before the click; the true passed to ask below is expected to make
        // Yes the default.
        preset = box->standardButton(box->defaultButton());
        box->button(QMessageBox::No)->click();
    });
    // The reply is No because the timer clicked No, even though Yes was the default.
    EXPECT_EQ(ui::ask(nullptr, "続けますか", true), ui::Reply::No);
    EXPECT_EQ(title, "Darvick(Kanorel)");
    // Shown as "はい(Y)" and "いいえ(N)": the access keys as Japanese desktops write them.
    EXPECT_EQ(yes, "はい(&Y)");
    EXPECT_EQ(no, "いいえ(&N)");
    EXPECT_EQ(preset, QMessageBox::Yes);
}

// The main window, its stop dialog and a parentless browser window each keep a caption and an icon
// of their own.
TEST(JapaneseWindow, WindowsKeepTheirOwnCaptionsAndTheProgramsIcon) {
    WindowWorld world;
    auto w = world.open();
    EXPECT_EQ(w->windowTitle(), "Kanorel");
    EXPECT_EQ(w->stopDialog()->windowTitle(), "処理中止確認");
    EXPECT_FALSE(w->windowIcon().isNull());
    browser::TFrm_LView browser(nullptr);
    EXPECT_EQ(browser.windowTitle(), "ファイル・リスト　ビュー");
    EXPECT_FALSE(browser.windowIcon().isNull());
}

// withJapaneseErrorLeads puts a Japanese lead before a system error text that ends a line and
// keeps the original in parentheses; each line of a multi-line message is handled alone.
TEST(JapaneseWindow, SystemErrorTextsGetAJapaneseLead) {
    // strerror follows the process locale, so the expected strings are built from the same texts
    // instead of fixed literals.
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    struct Case {
        QString in, out;
    } cases[] = {
        {"/a/b.xlsx: " + denied, "/a/b.xlsx: " + ui::japaneseErrorLead(EACCES) + " (" + denied + ")"},
        {denied + "\r\n/a/b", ui::japaneseErrorLead(EACCES) + " (" + denied + ")\r\n/a/b"},
        {"x: " + full + "\ny: " + denied, "x: " + ui::japaneseErrorLead(ENOSPC) + " (" + full +
                                              ")\ny: " + ui::japaneseErrorLead(EACCES) + " (" + denied + ")"},
        // Only a whole system text at the end of a line counts.
        {"x: " + denied + " twice", "x: " + denied + " twice"},
        {"ファイルを保存できませんでした", "ファイルを保存できませんでした"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::withJapaneseErrorLeads(c.in), c.out) << c.in.toStdString();
    // Each errno listed has a lead; EINVAL, below, has an empty one.
    for (int e : {EACCES, ENOSPC, EDQUOT, EROFS, ENOENT, ENOTDIR, EISDIR, ENAMETOOLONG, EIO, EBUSY})
        EXPECT_FALSE(ui::japaneseErrorLead(e).isEmpty()) << e;
    EXPECT_TRUE(ui::japaneseErrorLead(EINVAL).isEmpty());
}

// The opener command is swapped for programs with a known outcome: true exits with 0, false with
// nonzero, and a missing path can't start at all; openWithDesktop must return false for the last
// two.
TEST(JapaneseWindow, OpenerFailuresAreHeard) {
    WindowWorld world;
    const QString file = QString::fromStdString(world.tree.file("doc.txt", "x"));
    struct Case {
        QStringList opener;
        bool opened;
    } cases[] = {
        {{"true"}, true},
        {{"false"}, false}, // no program for the file, or the program failed
        {{world.tree.path("no-such-opener").c_str()}, false},
    };
    for (const Case& c : cases) {
        ui::setDesktopOpenerForTests(c.opener);
        EXPECT_EQ(ui::openWithDesktop(file), c.opened) << c.opener.join(' ').toStdString();
    }
    // Emptied again so later tests do not run with the replaced opener.
    ui::setDesktopOpenerForTests({});
}

TEST(JapaneseWindow, SearchListKeysMoveOpenAndCopy) {
    WindowWorld world;
    world.tree.file("t/a.txt");
    world.tree.file("t/b.txt");
    const std::string root = world.tree.path("t");
    auto w = world.open();
    w->show();
    w->controls().ComboBox5->setEditText(QString::fromStdString(root));
    w->searchConditions()->splitLocation(QString::fromStdString(root));
    QSignalSpy done(w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
    w->actions().BrowsTree->trigger();
    // A walk may already have finished before the spy waits, so a count above zero is accepted
    // without waiting.
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));

    auto* list = w->controls().JvListBox1;
    EXPECT_EQ(list->focusPolicy(), Qt::ClickFocus) << "click focus, no tab stop";
    // Clicking the first row gives the list a current entry, which enables the open action.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_TRUE(w->actions().OpenWith->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // Cleared first so the check sees only what Ctrl+C puts there.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    // After Down the current row is 1, b.txt, and the copy is its full path under the root.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(root + "/b.txt"));

    // Enter opens as a double click does; an opener that fails is reported.
    ui::setDesktopOpenerForTests({"false"});
    // The opener is reset right after the key so the failure message is the only effect checked.
    QTest::keyClick(list, Qt::Key_Return);
    ui::setDesktopOpenerForTests({});
    EXPECT_EQ(world.messages, QStringList{"プログラムが起動できませんでした"});
}

TEST(JapaneseWindow, FirstStartFitsTheScreen) {
    struct Case {
        QRect available; // the screen's free area, in the window's own units
    } cases[] = {
        {{0, 0, 1366, 728}},    // 1366×768 with a panel
        {{0, 0, 1920, 1040}},   // 1920×1080
        {{0, 0, 1280, 690}},    // 1920×1080 at 1.5×
        {{1920, 0, 1024, 738}}, // a second screen to the right
    };
    WindowWorld world;
    auto w = world.open();
    const QSize wanted = w->layout()->totalMinimumSize();
    for (const Case& c : cases) {
        // Each result must lie in the free area, be no smaller than the layout needs, and have
        // left and right margins within 20 units of each other; for the second screen the margins
        // are measured from x 1920, not 0.
        const QRect r = TFrmNomvar::firstStartGeometry(wanted, w->minimumSize(), c.available);
        const std::string where =
            std::to_string(c.available.width()) + "x" + std::to_string(c.available.height());
        EXPECT_TRUE(c.available.contains(r)) << where;
        EXPECT_GE(r.width(), wanted.width()) << where;
        EXPECT_GE(r.height(), wanted.height()) << where;
        EXPECT_LE(std::abs((r.left() - c.available.left()) - (c.available.right() - r.right())), 20) << where;
    }

    // With no settings the window opens at that place, all of both tabs in view.
    QScreen* screen = w->screen();
    ASSERT_NE(screen, nullptr);
    // The expected size uses the larger of the layout's minimum and the window's size hint on the
    // real screen, and is compared before the window is shown.
    const QRect expected =
        TFrmNomvar::firstStartGeometry(w->layout()->totalMinimumSize().expandedTo(w->sizeHint()),
                                       w->minimumSize(), screen->availableGeometry());
    EXPECT_EQ(w->size(), expected.size());
    w->show();
    auto* pages = w->controls().PageControl2;
    for (int tab : {0, 1}) {
        pages->setCurrentIndex(tab);
        // Events are processed so the newly shown tab's layout sets its children's geometry before
        // it is checked.
        QCoreApplication::processEvents();
        for (QWidget* child : pages->currentWidget()->findChildren<QWidget*>()) {
            // Hidden, unnamed and Qt-internal children are skipped; only named controls are
            // checked against their parent's area.
            if (!child->isVisible() || child->objectName().isEmpty() || child->objectName().startsWith("qt_"))
                continue;
            // Inside its own area, so that nothing is cut off at any level.
            EXPECT_TRUE(child->parentWidget()->rect().contains(child->geometry()))
                << child->objectName().toStdString() << " on tab " << tab;
        }
    }
}

// Cell texts are row letter plus column, so row 1 column 2 reads b2.
TEST(JapaneseWindow, GridCopyIsTheSelectedBlockTabSeparated) {
    QStandardItemModel model(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            model.setItem(r, c, new QStandardItem(QString("%1%2").arg(QChar('a' + r)).arg(c)));
    QTableView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ContiguousSelection);
    // With nothing selected the copy text is empty.
    EXPECT_EQ(ui::selectedCellsText(view), "");
    view.selectionModel()->select(QItemSelection(model.index(1, 1), model.index(2, 2)),
                                  QItemSelectionModel::Select);
    // Selecting rows 1 to 2 and columns 1 to 2 gives cells joined by tabs and rows by a newline,
    // with no trailing newline.
    EXPECT_EQ(ui::selectedCellsText(view), "b1\tb2\nc1\tc2");
    bool opened = false;
    ui::installItemViewKeys(&view, [&] { opened = true; });
    view.setCurrentIndex(model.index(1, 1));
    // The keypad Enter, sent with KeypadModifier, is a key of its own, separate from the Return
    // tested on the search list, and must open as well.
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(opened);
}
