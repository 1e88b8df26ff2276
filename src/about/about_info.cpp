/*
 * Builds the About box's texts from plain inputs: a dotted version string, os-release key/value
 * maps, the kernel release and an INI file in the resources. Only programVersion, currentOsValues
 * and makerLinks read the build, the file system or the resources; the rest take their inputs as
 * arguments.
 */
#include "about/about_info.h"

#include "darvick_version.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include <sys/utsname.h>

// Resources in a static library must be registered before :/about paths resolve, so makerLinks
// calls this before each read.
static void initAboutResources() {
    Q_INIT_RESOURCE(about);
}

namespace darvick::about {
namespace {

// Removes shell-style quoting from an os-release value.
QString unquote(QString v) {
    v = v.trimmed();
    // Only matching outer quotes are removed. Inside double quotes a backslash escapes the next
    // character, so "a\"b" gives a"b. Single-quoted text is kept as it stands, and a trailing lone
    // backslash is kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        const bool doubled = v.front() == '"';
        v = v.mid(1, v.size() - 2);
        if (doubled) {
            QString out;
            for (qsizetype i = 0; i < v.size(); ++i) {
                if (v[i] == '\\' && i + 1 < v.size())
                    ++i;
                out += v[i];
            }
            return out;
        }
    }
    return v;
}

QString value(const std::map<QString, QString>& m, const char* key) {
    auto it = m.find(QString::fromLatin1(key));
    return it == m.end() ? QString() : it->second;
}

} // namespace

VersionNumbers parseVersion(const QString& text) {
    VersionNumbers v{0, 0, 0, 0};
    // More than four parts, or any part that is not a number from 0 to 65535, gives all zeros. An
    // empty text splits into one empty part, which also gives zeros.
    const QStringList parts = text.trimmed().split('.');
    if (parts.isEmpty() || parts.size() > 4)
        return v;
    VersionNumbers parsed{0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts[i].toInt(&ok);
        if (!ok || n < 0 || n > 0xFFFF)
            return v;
        parsed[static_cast<std::size_t>(i)] = n;
    }
    return parsed;
}

VersionNumbers programVersion() {
    return parseVersion(QString::fromLatin1(DARVICK_VERSION));
}

QString versionLine(const VersionNumbers& v) {
    return QString::fromUtf8("バージョン: %1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

std::map<QString, QString> readOsRelease(const QString& path) {
    std::map<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // Lines with no '=', or starting with it, are skipped; a key given twice keeps its last
        // value.
        if (eq <= 0)
            continue;
        values[line.left(eq).trimmed()] = unquote(line.mid(eq + 1));
    }
    return values;
}

OsValues osValuesFrom(const std::map<QString, QString>& osRelease, const QString& kernelRelease) {
    OsValues v;
    v.productName = value(osRelease, "NAME");
    if (v.productName.isEmpty())
        v.productName = QStringLiteral("Linux");
    // The first non-empty value of the three wins; if none is set, the label stays empty.
    for (const char* key : {"VERSION", "VERSION_ID", "BUILD_ID"}) {
        v.versionLabel = value(osRelease, key);
        if (!v.versionLabel.isEmpty())
            break;
    }
    v.buildString = kernelRelease;
    return v;
}

OsValues currentOsValues() {
    std::map<QString, QString> release = readOsRelease(QStringLiteral("/etc/os-release"));
    // The second file is read only when the first is missing, unreadable or holds no keys.
    if (release.empty())
        release = readOsRelease(QStringLiteral("/usr/lib/os-release"));
    struct utsname u {};
    // If uname fails, the build string is empty.
    const QString kernel = uname(&u) == 0 ? QString::fromLocal8Bit(u.release) : QString();
    return osValuesFrom(release, kernel);
}

// osValuesFrom never fills servicePack. Example: "Debian", "12" and "6.1.0" give "Debian / 12",
// then CR LF, then "Build 6.1.0".
QString systemText(const OsValues& v) {
    const QString br = QStringLiteral("\r\n");
    if (!v.servicePack.isEmpty())
        return QStringLiteral("%1 / %2%3Build %4-%5")
            .arg(v.productName, v.versionLabel, br, v.buildString, v.servicePackBuild);
    if (!v.versionLabel.isEmpty())
        return QStringLiteral("%1 / %2%3Build %4").arg(v.productName, v.versionLabel, br, v.buildString);
    return QStringLiteral("%1%2Build %3").arg(v.productName, br, v.buildString);
}

MakerLinks makerLinks() {
    initAboutResources();
    QSettings maker(QStringLiteral(":/about/maker.ini"), QSettings::IniFormat);
    return {maker.value("Maker/Mail").toString(), maker.value("Maker/Web").toString()};
}

QString mailtoText(const QString& address) {
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
           QString::fromUtf8("問合せ(Darvick)") + QStringLiteral(" &body = ") +
           QString::fromUtf8("プログラムの不具合、要望など");
}

} // namespace darvick::about
