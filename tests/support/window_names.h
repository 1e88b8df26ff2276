#pragma once
// A window's controls and commands found by their object names, for tests that walk tables of names
// (the names are what a user's script and the glossary know them by).

#include <QAction>
#include <QString>
#include <QWidget>

namespace darvick::test {

template <class T = QWidget> T* namedControl(const QWidget& window, const QString& name) {
    return window.findChild<T*>(name);
}

// The window's own commands are its direct children.
inline QAction* namedCommand(const QWidget& window, const QString& name) {
    return window.findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

} // namespace darvick::test
