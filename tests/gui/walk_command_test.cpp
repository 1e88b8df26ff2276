/*
 * Drives the main window's tree walk through its actions and checks the list, the count in Edit4,
 * the status line and which commands are enabled. The Walk fixture makes five files in three
 * folders under t, opens the window on t, and run() triggers BrowsTree and waits for walkFinished.
 * Tests that must look at a walk midway install a folderEntered hook that blocks the walking
 * thread on a future until the test releases it, so the window can be checked at a known point.
 * The last test exercises the list model alone.
 */
#include "window_fixture.h"

#include "explore/gui/path_list_model.h"
#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "explore/path_list.h"
#include "grid/gui/grid_commands.h"
#include "ui/stop_confirm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::WindowWorld;

namespace {

struct Walk {
    WindowWorld world;
    std::unique_ptr<TFrmNomvar> w;
    std::string root;

    Walk() {
        world.tree.file("t/a/1.txt");
        world.tree.file("t/a/2.txt");
        world.tree.file("t/b/3.txt");
        world.tree.file("t/b/4.txt");
        world.tree.file("t/c.txt");
        // Kept so lines() can strip this prefix from every listed path.
        root = world.tree.path("t");
        w = world.open();
        w->show();
        w->controls().ComboBox5->setEditText(QString::fromStdString(root));
        // Fills the search conditions from the root; one test calls it again to restore the parent
        // field after clearing Edit3.
        w->searchConditions()->splitLocation(QString::fromStdString(root));
    }
    bool run() {
        QSignalSpy done(w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
        w->actions().BrowsTree->trigger();
        // Checking count() first covers a walk that finished before wait() began.
        return done.count() > 0 || done.wait(10000);
    }
    // Strips the root and its slash from each row: root "/tmp/x/t" and row "/tmp/x/t/a/1.txt" give
    // "a/1.txt".
    QStringList lines() const {
        QStringList out;
        auto* m = w->searchListModel();
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->index(i).data().toString().mid(static_cast<int>(root.size()) + 1);
        return out;
    }
    bool enabled(const char* a) const { return test::namedCommand(*w, a)->isEnabled(); }
};

} // namespace

TEST(WalkCommand, CompletedWalkFillsTheListAndTheCount) {
    Walk t;
    QSignalSpy started(t.w->treeWalk(), &ui::TreeWalkCommand::walkStarted);
    // Edit5 is preset so the test can see the walk clear it.
    t.w->controls().Edit5->setText("9");
    ASSERT_TRUE(t.run());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(t.w->controls().Edit5->text(), "");
    EXPECT_EQ(t.lines(), (QStringList{"a/1.txt", "a/2.txt", "b/3.txt", "b/4.txt", "c.txt"}));
    // With all five files found, the count field reads "5".
    EXPECT_EQ(t.w->controls().Edit4->text(), "5");
    EXPECT_EQ(t.w->statusText(), "ツリー探索が完了しました");
    for (const char* a : {"BrowsTree", "TrnsGrid", "TreeListSave", "TreeListSaveWD"})
        EXPECT_TRUE(t.enabled(a)) << a;
    for (const char* a : {"P_Stop", "TrnsBook"})
        EXPECT_FALSE(t.enabled(a)) << a;
    for (const char* c : {"JvListBox1", "Panel10", "Panel16"})
        EXPECT_TRUE(test::namedControl(*t.w, c)->isEnabled()) << c;
    EXPECT_FALSE(t.w->controls().JvStringGrid1->isEnabled());

    // Nothing found: "0", and nothing to save or expand.
    t.w->controls().CheckBox1->setChecked(true); // target list on, and empty
    // This second walk finds nothing, so the count reads "0" and saving and expansion stay off.
    ASSERT_TRUE(t.run());
    EXPECT_EQ(t.w->controls().Edit4->text(), "0");
    EXPECT_EQ(t.w->statusText(), "探索データはありません");
    EXPECT_FALSE(t.enabled("TreeListSave"));
    EXPECT_FALSE(t.enabled("TrnsGrid"));
}

// An empty parent field is refused with one message before any walk starts, and BrowsTree stays
// usable.
TEST(WalkCommand, RefusesAnEmptyParentFieldAndMalformedMasks) {
    Walk t;
    t.w->controls().Edit3->clear();
    t.w->actions().BrowsTree->trigger();
    ASSERT_EQ(t.world.messages.size(), 1);
    EXPECT_EQ(
        t.world.messages[0],
        "プログラムで利用できない探索位置が設定されています\r\nストレージ(記憶域)を探索位置としてください");
    EXPECT_TRUE(t.enabled("BrowsTree"));

    // The parent field is restored so that only the unterminated "[a-" mask is at fault; the
    // message names it and no walk starts.
    t.w->searchConditions()->splitLocation(QString::fromStdString(t.root));
    t.w->searchConditions()->setMasks(1, {"ok", "[a-"});
    t.w->controls().CheckBox2->setChecked(true);
    t.w->actions().BrowsTree->trigger();
    ASSERT_EQ(t.world.messages.size(), 2);
    EXPECT_TRUE(t.world.messages[1].contains("[a-"));
    EXPECT_FALSE(t.w->treeWalk()->running());
    EXPECT_TRUE(t.enabled("BrowsTree"));
    EXPECT_TRUE(t.w->controls().Panel10->isEnabled());
}

TEST(WalkCommand, StopConfirmedInAFolderEndsTheWalkThere) {
    Walk t;
    // Hold the walk when it enters folder b until the user has answered the stop confirmation.
    std::promise<void> entered, answered;
    auto answeredFuture = answered.get_future().share();
    bool held = false;
    ui::TreeWalkCommand::Options options;
    // held makes the hook block only at the first entry of b; entered tells the test the walk has
    // reached it.
    options.folderEntered = [&](std::string_view base) {
        if (!held && base.ends_with("/b/")) {
            held = true;
            entered.set_value();
            answeredFuture.wait();
        }
    };
    t.w->treeWalk()->setOptions(options);
    QSignalSpy done(t.w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
    auto enteredFuture = entered.get_future();
    t.w->actions().BrowsTree->trigger();
    // While the walk runs, BrowsTree and Panel10 are off and only P_Stop is on.
    EXPECT_FALSE(t.enabled("BrowsTree"));
    EXPECT_TRUE(t.enabled("P_Stop"));
    EXPECT_FALSE(t.w->controls().Panel10->isEnabled());
    // A zero wait polls the future, so QTRY keeps the event loop running while the walk sits in
    // the hook.
    QTRY_VERIFY_WITH_TIMEOUT(enteredFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             10000);
    // The lines found before b are in the list, in order, and counted, while the walk still runs.
    QTRY_COMPARE_WITH_TIMEOUT(t.w->searchListModel()->rowCount(), 2, 5000);
    EXPECT_EQ(t.lines(), (QStringList{"a/1.txt", "a/2.txt"}));
    EXPECT_EQ(t.w->controls().Edit4->text(), "2");
    EXPECT_FALSE(t.enabled("TreeListSave")) << "nothing to save before the walk ends";

    t.w->actions().P_Stop->trigger();
    // Opening the stop question clears the status line.
    ui::TOKRightDlg* dialog = t.w->stopDialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(t.w->statusText(), "");
    // OK requests the stop while the walker is still blocked; releasing it afterwards lets it see
    // the request at b.
    dialog->findChild<QPushButton*>("OKBtn")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(t.enabled("P_Stop"));
    answered.set_value();
    ASSERT_TRUE(done.wait(10000));

    // The stop is honoured at the first entry of b: it is kept, nothing after it.
    EXPECT_EQ(t.lines(), (QStringList{"a/1.txt", "a/2.txt", "b/3.txt"}));
    EXPECT_EQ(t.w->statusText(), "ツリー探索を中断しました");
    // A stopped walk leaves the count field empty rather than giving a partial count.
    EXPECT_EQ(t.w->controls().Edit4->text(), "");
    for (const char* a : {"TrnsGrid", "TreeListSave", "TreeListSaveWD", "P_Stop"})
        EXPECT_FALSE(t.enabled(a)) << a;
    EXPECT_TRUE(t.enabled("BrowsTree"));
    // The stop request is cleared once the walk ends, so the next walk is not stopped by it.
    EXPECT_FALSE(t.w->runState().stopFlag.load());
}

// While the walk runs the list shows only its newest lines, however far the window falls behind the
// walk; when it ends the list shows every line, in order.
TEST(WalkCommand, LiveListKeepsTheNewestLinesThenShowsThemAll) {
    // Runs the same walk twice: once letting the window process events at b, once blocking the
    // window until the walk is there.
    for (bool windowKeepsUp : {true, false}) {
        SCOPED_TRACE(windowKeepsUp ? "window keeps up" : "window falls behind");
        Walk t;
        t.world.tree.file("t/d/6.txt");
        t.world.tree.file("t/d/7.txt");
        std::promise<void> atB, atD, leaveB, leaveD;
        auto leaveBFuture = leaveB.get_future().share();
        auto leaveDFuture = leaveD.get_future().share();
        ui::TreeWalkCommand::Options options;
        // With liveRows 1 the list keeps only the newest line while the walk runs: at b it is
        // "a/2.txt" with count 2, at d it is "c.txt" with count 5.
        options.liveRows = 1;
        options.folderEntered = [&](std::string_view base) {
            if (base.ends_with("/b/")) {
                atB.set_value();
                leaveBFuture.wait();
            } else if (base.ends_with("/d/")) {
                atD.set_value();
                leaveDFuture.wait();
            }
        };
        t.w->treeWalk()->setOptions(options);
        QSignalSpy done(t.w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
        t.w->actions().BrowsTree->trigger();
        auto atBFuture = atB.get_future();
        if (windowKeepsUp) {
            QTRY_VERIFY_WITH_TIMEOUT(atBFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                                     10000);
            QTRY_COMPARE_WITH_TIMEOUT(t.w->controls().Edit4->text(), QString("2"), 5000);
            EXPECT_EQ(t.lines(), (QStringList{"a/2.txt"}));
        } else {
            // Blocks the GUI thread, so the window takes none of the lines found so far until b is
            // left.
            atBFuture.wait(); // the window takes nothing while the walk goes on
        }
        leaveB.set_value();
        // Both passes block the window here until the walk reaches d, with the lines of b and
        // c.txt found meanwhile.
        atD.get_future().wait();
        QTRY_COMPARE_WITH_TIMEOUT(t.w->controls().Edit4->text(), QString("5"), 5000);
        EXPECT_EQ(t.lines(), (QStringList{"c.txt"}));
        leaveD.set_value();
        ASSERT_TRUE(done.wait(10000));
        // After the end all seven lines are shown, in walk order.
        EXPECT_EQ(t.lines(),
                  (QStringList{"a/1.txt", "a/2.txt", "b/3.txt", "b/4.txt", "c.txt", "d/6.txt", "d/7.txt"}));
        EXPECT_EQ(t.w->controls().Edit4->text(), "7");
    }
}

TEST(WalkCommand, CancelOrALateOkDoesNotStopTheNextWalk) {
    Walk t;
    // P_Stop is enabled by hand because it is off while nothing runs; Escape answers the question
    // as Cancel and leaves the flag unset.
    t.w->actions().P_Stop->setEnabled(true);
    t.w->actions().P_Stop->trigger();
    QTest::keyClick(t.w->stopDialog(), Qt::Key_Escape);
    EXPECT_FALSE(t.w->stopDialog()->isVisible());
    EXPECT_FALSE(t.w->runState().stopFlag.load());
    // OK given while nothing runs sets the request; the next walk clears it when it starts.
    t.w->stopDialog()->showModeless();
    QTest::keyClick(t.w->stopDialog(), Qt::Key_Return);
    EXPECT_TRUE(t.w->runState().stopFlag.load());
    ASSERT_TRUE(t.run());
    EXPECT_EQ(t.w->controls().Edit4->text(), "5");
}

// The stop question holds the work it asks about: no line is added and no row built while it is
// open, and "ｷｬﾝｾﾙ" lets the work go on from where it was to its full result.
TEST(WalkCommand, StopQuestionHoldsTheWalkAndTheExpansionUntilCancelled) {
    Walk t;
    // 40 folders of 50 files plus the fixture's 5 give total = 2005; the hook pauses the walk at
    // d110, the eleventh of d100 to d139.
    constexpr int kFolders = 40, kFiles = 50;
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFiles; ++f)
            t.world.tree.file("t/big/d" + std::to_string(100 + d) + "/f" + std::to_string(f) + ".txt");
    const int total = 5 + kFolders * kFiles;
    std::promise<void> entered, asked;
    auto askedFuture = asked.get_future().share();
    bool held = false;
    ui::TreeWalkCommand::Options options;
    options.folderEntered = [&](std::string_view base) {
        if (!held && base.ends_with("/d110/")) {
            held = true;
            entered.set_value();
            askedFuture.wait();
        }
    };
    t.w->treeWalk()->setOptions(options);
    QSignalSpy done(t.w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
    t.w->actions().BrowsTree->trigger();
    auto enteredFuture = entered.get_future();
    QTRY_VERIFY_WITH_TIMEOUT(enteredFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             10000);
    t.w->actions().P_Stop->trigger();
    ui::TOKRightDlg* dialog = t.w->stopDialog();
    ASSERT_TRUE(dialog->isVisible());
    // The hook is released as soon as the question shows; the count is then sampled twice 600 ms
    // apart to prove the open question alone holds the walk.
    asked.set_value();
    auto* count = t.w->controls().Edit4;
    QTest::qWait(400);
    const QString whileAsked = count->text();
    QTest::qWait(600);
    EXPECT_EQ(count->text(), whileAsked);
    EXPECT_TRUE(t.w->treeWalk()->running());
    // Fewer than 2005 lines shows the walk is held before its end, not finished.
    EXPECT_LT(whileAsked.toInt(), total);
    EXPECT_TRUE(done.isEmpty());

    dialog->findChild<QPushButton*>("CancelBtn")->click();
    ASSERT_TRUE(done.count() > 0 || done.wait(20000));
    // Clears the hook so later runs no longer call into this test's locals.
    t.w->treeWalk()->setOptions({});
    // The walk's first argument is false here, as Cancel let it run to its full result.
    EXPECT_EQ(done.takeFirst().at(0).toBool(), false);
    EXPECT_EQ(count->text(), QString::number(total));
    EXPECT_EQ(t.w->statusText(), "ツリー探索が完了しました");

    // Asked before the expansion reached its first step: it builds nothing until the answer.
    auto* grid = t.w->findChild<gridgui::GridCommands*>("GridCommands");
    ASSERT_NE(grid, nullptr);
    QSignalSpy expanded(grid, &gridgui::GridCommands::expansionFinished);
    // The question is opened before the expansion starts; while it is open no row is built, Edit5
    // stays empty and P_Stop stays enabled.
    dialog->showModeless();
    t.w->actions().TrnsGrid->trigger();
    QTest::qWait(500);
    EXPECT_TRUE(expanded.isEmpty());
    EXPECT_TRUE(t.enabled("P_Stop"));
    EXPECT_EQ(t.w->controls().Edit5->text(), "");
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(expanded.count() > 0 || expanded.wait(20000));
    EXPECT_EQ(expanded.takeFirst().at(0).toBool(), false);
    // After Escape the expansion goes on and Edit5 counts every one of the 2005 rows.
    EXPECT_EQ(t.w->controls().Edit5->text(), QString::number(total));
}

TEST(WalkCommand, SavesTheListWhereTheUserChose) {
    Walk t;
    t.w->controls().CheckBox9->setChecked(true); // level copy: records kept for the dates
    ASSERT_TRUE(t.run());
    // One record is kept per found file, five in all.
    EXPECT_EQ(t.w->runState().search.attrs.size(), 5u);
    t.world.saveAs = QString::fromStdString(t.world.tree.path("out/list.txt"));
    t.world.tree.folder("out");
    const std::string documents = t.world.tree.folder("home/Documents");
    // With no remembered folder, the first save dialog starts in home/Documents; a set datPath is
    // used as the start instead.
    t.w->runState().datPath.clear();
    t.w->actions().TreeListSave->trigger();
    EXPECT_EQ(t.world.dialogFolders.last().toStdString(), documents) << "the first save starts in documents";
    const std::string start = t.world.tree.folder("start/here") + "/";
    t.w->runState().datPath = QString::fromStdString(start);
    t.w->actions().TreeListSave->trigger();
    EXPECT_EQ(t.world.dialogFolders.last().toStdString(), start);
    std::string text = test::readFile(t.world.tree.path("out/list.txt"));
    // The list starts with a UTF-8 byte order mark and each full path ends with CRLF.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(text.find(t.root + "/b/4.txt\r\n"), std::string::npos);
    // After a save, datPath remembers the chosen folder with a trailing slash.
    EXPECT_EQ(t.w->runState().datPath.toStdString(), t.world.tree.path("out") + "/");

    t.w->actions().TreeListSaveWD->trigger();
    text = test::readFile(t.world.tree.path("out/list.txt"));
    // TreeListSaveWD writes each path followed by " -- " and further text.
    EXPECT_NE(text.find(t.root + "/c.txt -- "), std::string::npos);

    // A cancelled dialog writes nothing and forgets the folder.
    t.world.saveAs.clear();
    t.w->actions().TreeListSave->trigger();
    // A cancelled dialog also empties datPath, so the next save starts in documents again.
    EXPECT_TRUE(t.w->runState().datPath.isEmpty());
}

TEST(WalkCommand, ListModelAppendsInOrderAndKeepsOnlyTheNewestRowsWhenAsked) {
    PathList list;
    ui::PathListModel model;
    auto rows = [&] {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.index(i).data().toString();
        return out;
    };
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (const char* p : {"/a", "/b", "/c"})
        list.append(p);
    // Each appendFrom adds only the rows appended since the previous call, with one rowsInserted
    // each: two calls give two signals and no reset.
    model.appendFrom(&list);
    list.append("/d");
    model.appendFrom(&list);
    EXPECT_EQ(rows(), (QStringList{"/a", "/b", "/c", "/d"}));
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(reset.count(), 0) << "appending never resets the view";

    for (const char* p : {"/e", "/f"})
        list.append(p);
    // With a limit of 3 the model keeps only the newest three rows; firstShown gives the list
    // index of the first shown row, 3 for "/d".
    model.appendFrom(&list, 3);
    EXPECT_EQ(rows(), (QStringList{"/d", "/e", "/f"}));
    EXPECT_EQ(model.firstShown(), 3u);
    // setList shows the whole list again, all six rows.
    model.setList(&list);
    EXPECT_EQ(rows().size(), 6);
}
