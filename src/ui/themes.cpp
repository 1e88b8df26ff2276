#include "ui/themes.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace darvick::ui {
namespace {

int gTheme = kThemeSystem;
QString gSystemStyle;

QPalette lightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    p.setColor(QPalette::WindowText, QColor(0x1B, 0x1B, 0x1B));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Text, QColor(0x1B, 0x1B, 0x1B));
    p.setColor(QPalette::Button, QColor(0xFB, 0xFB, 0xFB));
    p.setColor(QPalette::ButtonText, QColor(0x1B, 0x1B, 0x1B));
    p.setColor(QPalette::Highlight, QColor(0x00, 0x5F, 0xB8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x00, 0x5F, 0xB8));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xA0, 0xA0, 0xA0));
    return p;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Base, QColor(0x2B, 0x2B, 0x2B));
    p.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::ToolTipText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Button, QColor(0x2D, 0x2D, 0x2D));
    p.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Highlight, QColor(0x4C, 0xC2, 0xFF));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(0x99, 0xEB, 0xFF));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x78, 0x78, 0x78));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x78, 0x78, 0x78));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x78, 0x78, 0x78));
    return p;
}

QPalette auroraPalette() {
    QPalette p = lightPalette();
    p.setColor(QPalette::Window, QColor(0xE8, 0xF1, 0xF8));
    p.setColor(QPalette::Base, QColor(0xF8, 0xFB, 0xFE));
    p.setColor(QPalette::AlternateBase, QColor(0xEE, 0xF5, 0xFB));
    p.setColor(QPalette::Button, QColor(0xDD, 0xEB, 0xF6));
    p.setColor(QPalette::Highlight, QColor(0x2E, 0x8B, 0x9A));
    p.setColor(QPalette::Link, QColor(0x1F, 0x6F, 0x8B));
    return p;
}

} // namespace

void applyTheme(int styleNum) {
    if (styleNum < kThemeSystem || styleNum > kThemeClassic)
        styleNum = kThemeSystem;
    if (gSystemStyle.isEmpty())
        gSystemStyle = QApplication::style()->name();
    gTheme = styleNum;
    switch (styleNum) {
    case kThemeLight:
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(lightPalette());
        break;
    case kThemeDark:
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
        break;
    case kThemeAurora:
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(auroraPalette());
        break;
    case kThemeClassic:
        QApplication::setStyle(QStyleFactory::create("Windows"));
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    default:
        QApplication::setStyle(QStyleFactory::create(gSystemStyle));
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    }
}

int currentTheme() {
    return gTheme;
}

} // namespace darvick::ui
