#include "app/single_instance.h"
#include "support/temp_tree.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using darvick::app::SingleInstance;
using darvick::test::TempTree;

TEST(SingleInstance, SecondStartRaisesTheFirstAndEnds) {
    TempTree t;
    const QString folder = QString::fromStdString(t.path());
    SingleInstance first("darvick", folder);
    ASSERT_EQ(first.start(), SingleInstance::Outcome::First);
    int raised = 0;
    first.onRaiseRequest([&] { ++raised; });

    SingleInstance other("other-tool", folder); // another executable name is another program
    EXPECT_EQ(other.start(), SingleInstance::Outcome::First);

    SingleInstance second("darvick", folder);
    EXPECT_EQ(second.start(), SingleInstance::Outcome::AlreadyRunning);
    QTRY_COMPARE_WITH_TIMEOUT(raised, 1, 5000);

    // A restart lets the marker go first, so the new process is not turned away.
    first.release();
    SingleInstance restarted("darvick", folder);
    EXPECT_EQ(restarted.start(), SingleInstance::Outcome::First);
}

TEST(SingleInstance, LockOfACrashedRunDoesNotBlock) {
    TempTree t;
    const QString folder = QString::fromStdString(t.path());
    SingleInstance probe("darvick", folder);
    // A lock file as a run that died would leave it: the process id of a process that has ended.
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 pid = gone.processId() ? gone.processId() : 999999;
    QFile lock(probe.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid == 0 ? 999999 : pid) + "\ndarvick\n\n");
    lock.close();
    EXPECT_EQ(probe.start(), SingleInstance::Outcome::First);
}

TEST(SingleInstance, RaisedWindowKeepsItsMaximisedState) {
    QWidget maximised;
    maximised.showMaximized();
    maximised.setWindowState(maximised.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(maximised.isMinimized());
    darvick::app::bringForward(maximised);
    EXPECT_FALSE(maximised.isMinimized());
    EXPECT_TRUE(maximised.isMaximized());

    QWidget plain;
    plain.show();
    plain.showMinimized();
    darvick::app::bringForward(plain);
    EXPECT_FALSE(plain.isMinimized());
    EXPECT_FALSE(plain.isMaximized());
}
