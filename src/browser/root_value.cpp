/*
 * Turns a root value into a folder path. The three keywords are matched after trimming and
 * regardless of letter case, and map to the file-system root, the desktop folder or the documents
 * folder. A missing special folder falls back to the home folder. Any other value must be an
 * existing absolute folder, and every path returned is cleaned.
 */
#include "browser/root_value.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace darvick::browser {
namespace {

QString existingOrHome(QStandardPaths::StandardLocation where) {
    const QString folder = QStandardPaths::writableLocation(where);
    // Without a desktop set up, the location is the home folder itself or a folder that is missing.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return QDir::cleanPath(folder);
    return QDir::cleanPath(QDir::homePath());
}

} // namespace

bool isRootKeyword(const QString& value) {
    const QString v = value.trimmed();
    for (const char* k : {kKeywordComputer, kKeywordDesktop, kKeywordPersonal})
        if (v.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString desktopFolder() {
    return existingOrHome(QStandardPaths::DesktopLocation);
}

std::optional<QString> rootFolder(const QString& value) {
    const QString v = value.trimmed();
    if (v.compare(QLatin1String(kKeywordComputer), Qt::CaseInsensitive) == 0)
        return QString("/");
    if (v.compare(QLatin1String(kKeywordDesktop), Qt::CaseInsensitive) == 0)
        return desktopFolder();
    if (v.compare(QLatin1String(kKeywordPersonal), Qt::CaseInsensitive) == 0)
        return existingOrHome(QStandardPaths::DocumentsLocation);
    // Relative values are refused even when they name a folder from the working folder; " /tmp "
    // is trimmed to "/tmp" and accepted when it is a folder.
    if (v.isEmpty() || !QDir::isAbsolutePath(v) || !QFileInfo(v).isDir())
        return std::nullopt;
    return QDir::cleanPath(v);
}

} // namespace darvick::browser
