#pragma once
// Opening a file or folder with the program the desktop associates with it, through the desktop's
// opener (xdg-open, else gio). Unlike a detached start, the opener's answer is heard: no associated
// program, an opener that is missing or one that fails all count as failure.

#include <QString>
#include <QStringList>

class QWidget;

namespace darvick::ui {

// Starts the opener for path and waits a moment for its answer (painting goes on, input waits). True
// when it succeeded or is still busy starting the program; an opener still busy that fails later shows
// "プログラムが起動できませんでした" over parent then.
bool openWithDesktop(const QString& path, QWidget* parent = nullptr);

// Replaces the opener (program then leading arguments; the path is added last); empty for the
// desktop's own. For tests.
void setDesktopOpenerForTests(const QStringList& command);

} // namespace darvick::ui
