// The window's office as users get it: shown on a display with a window manager (run_with_desktop.sh),
// through the window's own back end. A whole transfer into the shown document; the window closed; the
// office and its document still there, without a question from either side; the next window transfers
// into the same office, an Excel transfer leaves it as it is, and `Calc終了` ends it.

#include "gui/window_fixture.h"
#include "support/command_output.h"

#include "explore/gui/search_conditions.h"
#include "grid/gui/grid_commands.h"
#include "transfer/calc/calc_backend.h"
#include "transfer/calc/office_process.h"
#include "transfer/gui/transfer_commands.h"
#include "ui/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>

using namespace darvick;

namespace {

std::unique_ptr<TFrmNomvar> openWithCalc(test::WindowWorld& world, const std::string& root) {
    auto w = world.open();
    w->show();
    w->applyPrgNum(2, true);
    w->controls().ComboBox5->setEditText(QString::fromStdString(root));
    w->searchConditions()->splitLocation(QString::fromStdString(root));
    w->controls().CheckBox4->setChecked(false);
    w->controls().CheckBox12->setChecked(false);
    return w;
}

// The walk, the expansion and the transfer, as the user clicks them; the transfer's outcome, or -1
// when a step did not finish.
int transferFromWindow(TFrmNomvar& w) {
    auto* grid = w.findChild<gridgui::GridCommands*>("GridCommands");
    auto* transfer = w.findChild<transfergui::TransferCommands*>("TransferCommands");
    if (grid == nullptr || transfer == nullptr)
        return -1;
    w.actions().BrowsTree->trigger();
    if (!QTest::qWaitFor([&] { return w.actions().TrnsGrid->isEnabled(); }, 30000))
        return -1;
    QSignalSpy expanded(grid, &gridgui::GridCommands::expansionFinished);
    w.actions().TrnsGrid->trigger();
    if (expanded.count() == 0 && !expanded.wait(30000))
        return -1;
    QSignalSpy finished(transfer, &transfergui::TransferCommands::transferFinished);
    w.actions().TrnsBook->trigger();
    if (finished.count() == 0 && !finished.wait(600000))
        return -1;
    return finished.at(0).at(0).toInt();
}

// The titles of the top-level windows the window manager manages.
std::string managedWindows() {
    return test::commandOutput("wmctrl -l 2>/dev/null").text;
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

// Ends every office still running below root when the test ends, however it ends.
struct OfficeSweep {
    std::string root;
    ~OfficeSweep() {
        for (const auto& office : calc::findRunningOffices(root)) {
            calc::OfficeProcess p;
            p.adopt(office.folder, office.pipeName, office.pid);
            p.kill();
            p.finish(std::chrono::milliseconds(5000));
        }
    }
};

TEST(CalcDesktop, DocumentOutlivesTheWindowAndTheNextWindowUsesTheSameOffice) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display with a window manager (run_with_desktop.sh)";
    calc::OfficeLaunch launch;
    if (!launch.canShowWindows())
        GTEST_SKIP() << "the installed office cannot show windows";
    test::WindowWorld world;
    qunsetenv("XDG_CACHE_HOME");
    world.tree.file("t/a/x.txt", "1");
    world.tree.file("t/b.txt", "22");
    const std::string root = world.tree.path("t");
    const std::string offices = world.tree.path("home/.cache/Velmoran/Darvick/office");
    OfficeSweep sweep{offices};
    const std::string calcTitle = "LibreOffice Calc";

    pid_t office = -1;
    {
        auto w = openWithCalc(world, root);
        ASSERT_EQ(transferFromWindow(*w), static_cast<int>(transfer::TransferOutcome::Completed))
            << world.messages.join('|').toStdString();
        auto running = calc::findRunningOffices(offices);
        ASSERT_EQ(running.size(), 1u);
        office = running[0].pid;
        ASSERT_TRUE(QTest::qWaitFor([&] { return countOf(managedWindows(), calcTitle) == 1; }, 60000))
            << managedWindows();

        w->close();
    }
    // Closed: the office and its shown document stay, and nobody is asked anything.
    QTest::qWait(2000);
    EXPECT_EQ(::kill(office, 0), 0) << "the office ended with the window";
    std::string shown = managedWindows();
    EXPECT_EQ(countOf(shown, calcTitle), 1) << shown;
    EXPECT_EQ(countOf(shown, "Save"), 0) << shown;
    EXPECT_TRUE(world.messages.isEmpty()) << world.messages.join('|').toStdString();

    // A new start transfers into the same office: a second document beside the first.
    {
        auto w = openWithCalc(world, root);
        ASSERT_EQ(transferFromWindow(*w), static_cast<int>(transfer::TransferOutcome::Completed))
            << world.messages.join('|').toStdString();
        auto running = calc::findRunningOffices(offices);
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].pid, office);
        EXPECT_TRUE(QTest::qWaitFor([&] { return countOf(managedWindows(), calcTitle) == 2; }, 60000))
            << managedWindows();

        // An Excel transfer lets go of the office without a question; the office and its documents stay,
        // and the next Calc transfer finds it again.
        w->applyPrgNum(1, true);
        world.saveAs = QString::fromStdString(world.tree.path("book.xlsx"));
        ASSERT_EQ(transferFromWindow(*w), static_cast<int>(transfer::TransferOutcome::Completed))
            << world.messages.join('|').toStdString();
        EXPECT_TRUE(world.messages.isEmpty()) << world.messages.join('|').toStdString();
        EXPECT_EQ(::kill(office, 0), 0) << "the Excel transfer ended the office";
        EXPECT_EQ(countOf(managedWindows(), calcTitle), 2) << managedWindows();
        w->applyPrgNum(2, true);
        ASSERT_EQ(transferFromWindow(*w), static_cast<int>(transfer::TransferOutcome::Completed))
            << world.messages.join('|').toStdString();
        running = calc::findRunningOffices(offices);
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].pid, office);

        // Calc終了 asks about the unsaved documents; Yes ends the office without its own question.
        world.replies = {ui::Reply::Yes};
        w->actions().CloseSpreadSht->trigger();
        EXPECT_TRUE(world.messages.contains(QString::fromUtf8(calc::kUnsavedCalcQuestion)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(office, 0) != 0; }, 30000));
        EXPECT_TRUE(calc::findRunningOffices(offices).empty());
        w->close();
    }
}

} // namespace
