#include "ui/desktop_open.h"

#include "ui/messages.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace darvick::ui {
namespace {

// Long enough for an opener to find that nothing can open the file, short enough not to be felt.
constexpr int kAnswerWaitMs = 1500;

QStringList& openerOverride() {
    static QStringList command;
    return command;
}

QStringList openerCommand() {
    if (!openerOverride().isEmpty())
        return openerOverride();
    if (QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !xdg.isEmpty())
        return {xdg};
    if (QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty())
        return {gio, QStringLiteral("open")};
    return {};
}

bool succeeded(const QProcess& p) {
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

void setDesktopOpenerForTests(const QStringList& command) {
    openerOverride() = command;
}

bool openWithDesktop(const QString& path, QWidget* parent) {
    QStringList command = openerCommand();
    if (command.isEmpty())
        return false;
    // Handed over to itself only when it outlives this call (it then deletes itself when it ends).
    auto owned = std::make_unique<QProcess>();
    QProcess* process = owned.get();
    process->setProgram(command.takeFirst());
    process->setArguments(command << path);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    QEventLoop wait;
    bool ended = false;
    bool startFailed = false;
    QObject::connect(process, &QProcess::finished, &wait, [&] {
        ended = true;
        wait.quit();
    });
    QObject::connect(process, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            startFailed = true;
            wait.quit();
        }
    });
    QTimer::singleShot(kAnswerWaitMs, &wait, &QEventLoop::quit);
    process->start();
    if (!startFailed && !ended)
        wait.exec(QEventLoop::ExcludeUserInputEvents);

    if (startFailed || ended)
        return !startFailed && succeeded(*process);
    // Some openers stay until the program they started ends; their answer then comes later.
    QPointer<QWidget> owner(parent);
    process = owned.release();
    QObject::connect(process, &QProcess::finished, process, [process, owner] {
        const bool ok = succeeded(*process);
        process->deleteLater();
        if (!ok)
            showMessage(owner.data(), MessageKind::Information,
                        QStringLiteral("プログラムが起動できませんでした"));
    });
    return true;
}

} // namespace darvick::ui
