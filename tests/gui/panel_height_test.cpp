#include "window_fixture.h"

#include "settings/ini_file.h"

#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::WindowWorld;

// The grid area lies on the tab not shown at start; its stored height must still be what the user
// finds there, and what is saved when the tab was never opened.
TEST(PanelHeights, StoredHeightsHoldOnBothTabs) {
    WindowWorld world;
    world.tree.file("prog/config/darvick.ini", "[Window]\nWidth=1000\nHeight=700\nPanel3Height=220\n"
                                               "Panel15Height=260\n[Condition]\nToDoKind=1\n");
    {
        auto w = world.open();
        w->show();
        QTRY_COMPARE_WITH_TIMEOUT(w->controls().Panel3->height(), 220, 5000);
        w->close();
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(world.dataFolder() + "darvick.ini"));
    EXPECT_EQ(ini.readInt("Window", "Panel15Height", 0), 260);

    auto w = world.open();
    w->show();
    w->controls().PageControl2->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(w->controls().Panel15->height(), 260, 5000);
    w->close();
    ASSERT_TRUE(ini.load(world.dataFolder() + "darvick.ini"));
    EXPECT_EQ(ini.readInt("Window", "Panel15Height", 0), 260);
    EXPECT_EQ(ini.readInt("Window", "Panel3Height", 0), 220);
}

// Started again into a new look that needs more room for the search conditions: an area that showed
// them all before gets that room. A start of its own keeps the stored height, short as it is.
TEST(PanelHeights, RestartIntoANewLookKeepsTheConditionsWhole) {
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "restarted" : "own start");
        WindowWorld world;
        world.tree.file("prog/config/darvick.ini", "[Window]\nWidth=1000\nHeight=700\nPanel3Height=600\n"
                                                   "[Condition]\nToDoKind=1\n");
        if (restarted)
            qputenv("DARVICK_FIT_LOWER_AREAS", "0");
        auto w = world.open();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_FALSE(qEnvironmentVariableIsSet("DARVICK_FIT_LOWER_AREAS"));
        QWidget* lower = w->controls().Panel10;
        QWidget* group = w->controls().RadioGroup1;
        const int groupBottom = group->mapTo(lower, QPoint(0, group->height())).y();
        EXPECT_EQ(lower->height() >= groupBottom, restarted);
        EXPECT_EQ(w->controls().SpeedButton1u->isVisible(), !restarted);
        w->close();
    }
}
