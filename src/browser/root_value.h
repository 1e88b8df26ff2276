#pragma once
// Root values of the folder browser: a keyword naming a special folder (letter case ignored) or the
// path of an existing folder. Anything else, such as the bracketed default "[rfMyComputer]", names no
// folder and cannot be a root.

#include <QString>

#include <optional>

namespace darvick::browser {

inline constexpr const char* kKeywordComputer = "rfMyComputer"; // the file-system root
inline constexpr const char* kKeywordDesktop = "rfDeskTop";     // the desktop, or home without one
inline constexpr const char* kKeywordPersonal = "rfPersonal";   // the documents folder, or home

bool isRootKeyword(const QString& value);

// The folder a root value stands for, or nothing when it stands for none.
std::optional<QString> rootFolder(const QString& value);

// The user's desktop folder when there is one, else the home folder.
QString desktopFolder();

} // namespace darvick::browser
