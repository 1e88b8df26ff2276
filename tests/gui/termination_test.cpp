#include "window_fixture.h"

#include "app/termination_signals.h"
#include "settings/ini_file.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::app::TerminationSignals;
using darvick::test::WindowWorld;

// A logout sends SIGTERM: the window must close through its close step and keep the user's settings.
// The world has no program config folder, as an installed program has none it may write to, so the
// settings land in the individual folder, where the next start looks first.
TEST(TerminationSignals, SigtermClosesTheWindowAndTheSettingsSurvive) {
    WindowWorld world;
    std::filesystem::remove(world.tree.path("prog/config"));
    auto w = world.open();
    w->show();
    w->controls().ComboBox5->setEditText("/srv/kept");
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, w.get(), [&] { w->close(); });

    ASSERT_EQ(std::raise(SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
    EXPECT_EQ(termination.signalNumber(), SIGTERM);

    const std::string individual = world.tree.path("home/.config/Velmoran/Darvick/");
    IniFile ini;
    ASSERT_TRUE(ini.load(individual + "darvick.ini"));
    EXPECT_EQ(ini.readString("Condition", "CrntFilePATH", ""), "/srv/kept");
    EXPECT_TRUE(std::filesystem::exists(individual + "$SearchFilePath.Txt"));

    auto next = world.open();
    EXPECT_EQ(next->runState().myAppDataPath.toStdString(), individual);
}

TEST(TerminationSignals, EachSignalArrivesOnceAndAnIgnoredOneStaysIgnored) {
    for (int s : {SIGINT, SIGHUP}) {
        TerminationSignals termination;
        QSignalSpy spy(&termination, &TerminationSignals::received);
        // Raised before anyone listens: kept as pending until the event loop reads it.
        ASSERT_EQ(std::raise(s), 0);
        QTRY_VERIFY_WITH_TIMEOUT(termination.pending(), 5000);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), s);
    }

    // Started under nohup: a hangup must not close the window.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &old);
    {
        TerminationSignals termination;
        struct sigaction now = {};
        sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
    struct sigaction after = {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &old, nullptr);
}
