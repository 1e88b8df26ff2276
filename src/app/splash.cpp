/*
 * Builds the borderless start-up window: it reads the settings file from the chosen data folder,
 * applies the stored theme so the splash already has the program's look, loads the start-up
 * picture from the program folder and centres itself on the primary screen; paintEvent then
 * stretches that picture over the window.
 */
#include "app/splash.h"

#include "settings/data_folder.h"
#include "settings/ini_file.h"
#include "ui/themes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace darvick::app {

TFrmSplush::TFrmSplush(const QString& programFolder)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("FrmSplush");
    setFixedSize(360, 220);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xEB));
    setPalette(pal);
    setAutoFillBackground(true);

    const std::string folder = programFolder.toUtf8().toStdString();
    const std::string data = chooseDataFolder(dataFolders(folder));
    IniFile ini;
    ini.load(settingsFilePath(data, QCoreApplication::applicationFilePath().toUtf8().toStdString()));
    // Any other number leaves the start-up look.
    const long long theme = ini.readInt("Condition", "Theme", 0);
    // The range check runs on the long long before the cast, so a huge stored number cannot wrap
    // into a valid theme.
    if (theme >= 0 && theme < ui::kThemeCount)
        ui::applyStyle(static_cast<int>(theme));

    // A missing or unreadable picture leaves the plain sky-blue window; start-up goes on.
    picture_.load(programFolder + "/startup.jpg");
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centred on the whole screen, not the work area: on 1920 x 1080 the top-left lands at 960
        // - 180, 540 - 110 = (780, 430).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFrmSplush::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the full 360 x 220 rectangle, so a picture of another shape is distorted rather
    // than cropped.
    p.drawPixmap(rect(), picture_);
}

} // namespace darvick::app
