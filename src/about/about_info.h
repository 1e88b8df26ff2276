#pragma once
// The texts of the About box: the version line, the system text, the maker's links and the caption of
// the settings-place button. Kept apart from the box so that each text is checked on its own.

#include <QString>

#include <array>
#include <map>

namespace darvick::about {

// Four 16-bit parts, most significant first (1.2.3.4 gives 1, 2, 3, 4).
using VersionNumbers = std::array<int, 4>;

// "1.2.3" gives 1, 2, 3, 0; a text that is not a dotted version gives four zeros.
VersionNumbers parseVersion(const QString& text);
// The program's own version, from the build.
VersionNumbers programVersion();
// "バージョン: 1.2.3.4"
QString versionLine(const VersionNumbers& v);

// The operating-system values the system text is made from.
struct OsValues {
    QString productName;  // e.g. "Debian GNU/Linux"
    QString versionLabel; // e.g. "12 (bookworm)"; may be empty
    QString buildString;  // the kernel release, e.g. "6.1.0-18-amd64"
    QString servicePack;  // no such thing on Linux: empty
    QString servicePackBuild;
};

// Reads an os-release file (KEY=value lines, values optionally quoted).
std::map<QString, QString> readOsRelease(const QString& path);
// Product name from NAME ("Linux" when missing), label from VERSION, else VERSION_ID, else BUILD_ID.
OsValues osValuesFrom(const std::map<QString, QString>& osRelease, const QString& kernelRelease);
// The running system: /etc/os-release (else /usr/lib/os-release) and uname's release.
OsValues currentOsValues();
// Two lines separated by CR LF: "name / label" (or the name alone) and "Build " with the build string.
QString systemText(const OsValues& v);

// The maker's support mail address and web page, kept in the program's resources.
struct MakerLinks {
    QString mail;
    QString web;
};
MakerLinks makerLinks();

// The text handed to the mail program, exactly as the box has always sent it.
QString mailtoText(const QString& address);

} // namespace darvick::about
