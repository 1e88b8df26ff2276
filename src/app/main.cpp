// The window program: one instance per user, a splash while the windows are made, then the main window.

#include "app/DarvickMain.h"
#include "app/single_instance.h"
#include "app/splash.h"
#include "app/termination_signals.h"
#include "settings/data_folder.h"
#include "ui/fonts.h"
#include "ui/japanese.h"
#include "ui/messages.h"
#include "ui/themes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window is Japanese whatever the locale: Qt's own dialogs and buttons follow it.
    darvick::ui::installQtJapanese(app);
    // From here on a termination signal is kept until the window can close through its own close step.
    darvick::app::TerminationSignals termination;
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    darvick::app::SingleInstance instance(exe.isEmpty() ? QString("darvick") : exe);
    switch (instance.start()) {
    case darvick::app::SingleInstance::Outcome::AlreadyRunning:
        return 0;
    case darvick::app::SingleInstance::Outcome::Failed:
        darvick::ui::showMessage(nullptr, darvick::ui::MessageKind::Error, "プログラムを起動できません。");
        return 1;
    case darvick::app::SingleInstance::Outcome::First:
        break;
    }

    darvick::ui::applyStyle(darvick::ui::kStartupTheme);
    // The application title is not given to Qt as the display name: the window system would append it
    // to every window's caption. Message boxes carry it themselves.
    QApplication::setWindowIcon(darvick::ui::applicationIcon());
    QApplication::setFont(darvick::ui::uiFont(9));

    const QString folder = QString::fromStdString(
        darvick::locateProgramFolder(QCoreApplication::applicationDirPath().toStdString()));
    auto splash = std::make_unique<darvick::app::TFrmSplush>(folder);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    StartOptions options;
    options.arguments = QCoreApplication::arguments().mid(1);
    options.programFolder = folder;
    options.executableName = exe;
    TFrmNomvar window(options);
    bool closed = false;
    auto closeWindow = [&window, &closed] {
        closed = true;
        window.close();
    };
    QObject::connect(&termination, &darvick::app::TerminationSignals::received, &window, closeWindow);
    if (termination.pending())
        closeWindow();
    instance.onRaiseRequest([&window] { darvick::app::bringForward(window); });

    // The splash stays at least a second, the window events keep running meanwhile.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    splash.reset();

    // A signal during start-up has closed (and saved) the window already: nothing is left to run.
    int status = 0;
    if (!closed) {
        window.show();
        status = QApplication::exec();
    }
    instance.release();
    return status;
}
