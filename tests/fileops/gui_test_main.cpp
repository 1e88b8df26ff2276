#include "support/private_settings.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Window tests never need a screen; listing them must work without one too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    darvick::test::PrivateSettingsHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    return home.buildConfigUntouched() ? failed : 1;
}
