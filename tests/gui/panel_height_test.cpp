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
        QTRY_COMPARE_WITH_TIMEOUT(w->control<QWidget>("Panel3")->height(), 220, 5000);
        w->close();
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(world.dataFolder() + "darvick.ini"));
    EXPECT_EQ(ini.readInt("Window", "Panel15Height", 0), 260);

    auto w = world.open();
    w->show();
    w->control<QTabWidget>("PageControl2")->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(w->control<QWidget>("Panel15")->height(), 260, 5000);
    w->close();
    ASSERT_TRUE(ini.load(world.dataFolder() + "darvick.ini"));
    EXPECT_EQ(ini.readInt("Window", "Panel15Height", 0), 260);
    EXPECT_EQ(ini.readInt("Window", "Panel3Height", 0), 220);
}
