#pragma once
// What makes the window Japanese beyond its own texts: Qt's translation of its standard texts (file
// dialogs, standard buttons, context menus), the caption of message boxes, and a Japanese lead for the
// system's error texts that messages carry.

#include <QIcon>
#include <QString>

class QCoreApplication;

namespace darvick::ui {

// The application title: the caption of message boxes. Windows keep their own captions.
inline constexpr const char* kApplicationTitle = "Darvick(Kanorel)";

// Loads Qt's Japanese translation, whatever the locale; false when it is not installed (the English
// texts stay). Call once, after the application object exists.
bool installQtJapanese(QCoreApplication& app);

// The Japanese text for a common system error (no rights, disk full, ...), "" for any other.
QString japaneseErrorLead(int error);

// text with each system error text it carries (as the system words it, at the end of a line) led by
// its Japanese text: "x.txt: Permission denied" -> "x.txt: アクセスが拒否されました (Permission denied)".
QString withJapaneseErrorLeads(const QString& text);

// The program's icon, for every window of it.
QIcon applicationIcon();

} // namespace darvick::ui
