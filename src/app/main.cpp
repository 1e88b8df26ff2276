// The window program: one instance per user, a splash while the windows are made, then the main window.

#include "app/DarvickMain.h"
#include "app/single_instance.h"
#include "app/splash.h"
#include "ui/fonts.h"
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
    QApplication::setApplicationDisplayName("Darvick(Kanorel)");
    QApplication::setFont(darvick::ui::uiFont(9));

    const QString folder = QCoreApplication::applicationDirPath();
    auto splash = std::make_unique<darvick::app::TFrmSplush>(folder);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    StartOptions options;
    options.arguments = QCoreApplication::arguments().mid(1);
    options.programFolder = folder;
    options.executableName = exe;
    TFrmNomvar window(options);
    instance.onRaiseRequest([&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });

    // The splash stays at least a second, the window events keep running meanwhile.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    splash.reset();

    window.show();
    const int status = QApplication::exec();
    instance.release();
    return status;
}
