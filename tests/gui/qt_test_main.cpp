// Runs GoogleTest inside a QApplication, so that window tests can make widgets, with settings kept in a
// temporary home of the process's own.
#include "support/private_settings.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    darvick::test::PrivateSettingsHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    return home.buildConfigUntouched() ? failed : 1;
}
