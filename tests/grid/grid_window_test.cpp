// The grid commands in the real main window: a walk, an expansion, the layout choice, a new walk.

#include "gui/window_fixture.h"

#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "grid/gui/grid_commands.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::WindowWorld;

TEST(GridInWindow, ExpandChangeLayoutAndWalkAgain) {
    WindowWorld world;
    world.tree.file("t/Invoices/2023.csv", "x");
    world.tree.file("t/readme.txt", "y");
    std::string root = world.tree.path("t");
    auto w = world.open();
    w->show();
    w->controls().ComboBox5->setEditText(QString::fromStdString(root));
    w->searchConditions()->splitLocation(QString::fromStdString(root));
    auto* commands = w->findChild<gridgui::GridCommands*>("GridCommands");
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(w->runState().grid, &commands->grid());

    QSignalSpy walked(w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
    w->actions().BrowsTree->trigger();
    ASSERT_TRUE(walked.count() > 0 || walked.wait(10000));
    ASSERT_TRUE(w->actions().TrnsGrid->isEnabled());

    auto* radio = w->controls().RadioGroup2;
    radio->setItemIndex(1);
    QSignalSpy expanded(commands, &gridgui::GridCommands::expansionFinished);
    w->actions().TrnsGrid->trigger();
    ASSERT_TRUE(expanded.count() > 0 || expanded.wait(10000));
    auto* grid = w->controls().JvStringGrid1;
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_EQ(w->statusText(), "データ展開が完了しました");
    EXPECT_EQ(w->controls().Edit5->text(), "2");
    EXPECT_TRUE(w->actions().TrnsBook->isEnabled());
    EXPECT_TRUE(w->actions().GridSave->isEnabled());
    EXPECT_EQ(w->runState().exMode, 1);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "s/n");
    int last = grid->model()->columnCount() - 1;
    EXPECT_EQ(grid->model()->index(0, last).data().toString(), "2023.csv");
    EXPECT_EQ(grid->model()->index(1, last - 1).data().toString(), "readme.txt");
    EXPECT_EQ(grid->model()->index(1, last - 2).data().toString(), "");
    EXPECT_GT(grid->columnWidth(last), 0);

    // Clicking another layout disables the grid; the one it was built with enables it again.
    radio->button(2)->click();
    EXPECT_FALSE(grid->isEnabled());
    radio->button(1)->click();
    EXPECT_TRUE(grid->isEnabled());

    // The export writes what the grid shows.
    world.saveAs = QString::fromStdString(world.tree.path("grid.csv"));
    w->actions().GridSave->trigger();
    std::string csv = readFile(world.tree.path("grid.csv"));
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(csv.find(",2023.csv\r\n"), std::string::npos);

    // A walk refused for a malformed mask leaves the grid as it was.
    w->searchConditions()->setMasks(1, {"[a-"});
    w->controls().CheckBox2->setChecked(true);
    w->actions().BrowsTree->trigger();
    ASSERT_EQ(world.messages.size(), 1);
    EXPECT_EQ(grid->model()->index(0, last).data().toString(), "2023.csv");
    EXPECT_EQ(w->controls().Edit5->text(), "2");
    w->controls().CheckBox2->setChecked(false);

    // A new walk empties the grid (its size stays) and the exports go off.
    w->actions().BrowsTree->trigger();
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_EQ(grid->model()->index(0, last).data().toString(), "");
    EXPECT_FALSE(w->actions().GridSave->isEnabled());
    ASSERT_TRUE(walked.count() > 1 || walked.wait(10000));
}
