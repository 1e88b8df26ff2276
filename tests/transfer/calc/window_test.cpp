// The window's side of a Calc transfer that the office refuses: relative links with a product that
// cannot follow them.

#include "gui/window_fixture.h"

#include "explore/gui/search_conditions.h"
#include "grid/gui/grid_commands.h"
#include "transfer/calc/calc_backend.h"
#include "transfer/gui/transfer_commands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace darvick;

namespace {

TEST(CalcWindow, RefusedRelativeLinksSwitchTheBoxOffAndKeepTheTransferDisabled) {
    test::WindowWorld world;
    world.tree.file("t/a/1.txt");
    world.tree.file("t/b.txt");
    std::string root = world.tree.path("t");
    auto w = world.open();
    w->show();
    w->applyPrgNum(2, true);
    w->control<QComboBox>("ComboBox5")->setEditText(QString::fromStdString(root));
    w->searchConditions()->splitLocation(QString::fromStdString(root));
    w->control<QCheckBox>("CheckBox4")->setChecked(true);
    w->control<QCheckBox>("CheckBox7")->setEnabled(true);
    w->control<QCheckBox>("CheckBox7")->setChecked(true);
    w->control<QCheckBox>("CheckBox12")->setChecked(false);

    auto* transfer = w->findChild<transfergui::TransferCommands*>("TransferCommands");
    ASSERT_NE(transfer, nullptr);
    std::string offices = world.tree.path("offices");
    transfer->setCalcBackendFactory([offices] {
        calc::CalcBackendOptions o;
        o.launch.workRoot = offices;
        auto backend = std::make_unique<calc::CalcBackend>(std::move(o));
        backend->overrideProductName("Apache OpenOffice");
        return backend;
    });

    auto* grid = w->findChild<gridgui::GridCommands*>("GridCommands");
    ASSERT_NE(grid, nullptr);
    w->action("BrowsTree")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->action("TrnsGrid")->isEnabled(); }, 30000));
    QSignalSpy expanded(grid, &gridgui::GridCommands::expansionFinished);
    w->action("TrnsGrid")->trigger();
    ASSERT_TRUE(expanded.count() > 0 || expanded.wait(30000));
    ASSERT_TRUE(w->action("TrnsBook")->isEnabled());

    QSignalSpy finished(transfer, &transfergui::TransferCommands::transferFinished);
    w->action("TrnsBook")->trigger();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(600000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(transfer::TransferOutcome::OpenFailed));
    EXPECT_TRUE(world.messages.contains(QString::fromUtf8(calc::kRelativeLinksRefusedText)))
        << world.messages.join('|').toStdString();
    auto* relative = w->control<QCheckBox>("CheckBox7");
    EXPECT_FALSE(relative->isChecked());
    EXPECT_FALSE(relative->isEnabled());
    EXPECT_FALSE(w->action("TrnsBook")->isEnabled()) << "the grid must be expanded again first";
    EXPECT_FALSE(w->action("CloseSpreadSht")->isEnabled());
    EXPECT_FALSE(w->action("P_Stop")->isEnabled());
    EXPECT_TRUE(w->action("TrnsGrid")->isEnabled());
    EXPECT_TRUE(w->action("BrowsTree")->isEnabled());

    // Choosing Excel again gives the box back.
    w->applyPrgNum(1, true);
    EXPECT_TRUE(relative->isEnabled());
}

} // namespace
