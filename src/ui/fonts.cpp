/*
 * Picks the first of three CJK-capable families that the font database lists, falls back to the
 * default font's family, and builds fonts of a given size and weight from that family.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace darvick::ui {

QString uiFontFamily() {
    // Computed once, on the first call; later calls return the same family even if fonts are
    // installed in the meantime.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* name : {"Meiryo UI", "Noto Sans CJK JP", "Noto Sans JP"})
            if (families.contains(QString::fromUtf8(name), Qt::CaseInsensitive))
                return QString::fromUtf8(name);
        return QFont().family();
    }();
    return family;
}

QFont uiFont(int pointSize, bool bold) {
    QFont f(uiFontFamily(), pointSize);
    f.setBold(bold);
    return f;
}

} // namespace darvick::ui
