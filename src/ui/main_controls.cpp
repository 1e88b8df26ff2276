/*
 * Fills MainControls and MainActions by looking up each listed name under the window, ending the
 * program on any miss, and maps theme numbers to their commands.
 */
#include "ui/main_controls.h"

#include "ui/clip_panel.h"
#include "ui/extra_columns_chooser.h"
#include "ui/radio_group.h"
#include "ui/themes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>

namespace darvick::ui {
namespace {

// findChild matches name and type together, so a widget with the right name but another type also
// counts as missing and ends the program.
template <class T> T* found(QWidget& window, const char* name, Qt::FindChildOptions options) {
    T* child = window.findChild<T*>(QString::fromLatin1(name), options);
    if (!child)
        qFatal("the main window has no %s of the expected type", name);
    return child;
}

} // namespace

MainControls MainControls::bind(QWidget& window) {
    MainControls c;
#define DARVICK_BIND_CONTROL(type, name) c.name = found<type>(window, #name, Qt::FindChildrenRecursively);
    DARVICK_MAIN_CONTROLS(DARVICK_BIND_CONTROL)
#undef DARVICK_BIND_CONTROL
    return c;
}

MainActions MainActions::bind(QWidget& window) {
    MainActions a;
// Actions are looked up only among the window's direct children, whereas controls may sit at any
// depth.
#define DARVICK_BIND_ACTION(name) a.name = found<QAction>(window, #name, Qt::FindDirectChildrenOnly);
    DARVICK_MAIN_ACTIONS(DARVICK_BIND_ACTION)
#undef DARVICK_BIND_ACTION
    return a;
}

QAction* MainActions::theme(int n) const {
    // Ties the five-entry array below to kThemeCount, so a change in the count stops the build
    // until the array is brought into line.
    static_assert(kThemeCount == 5, "one theme command a theme");
    QAction* const themes[] = {Theme0, Theme1, Theme2, Theme3, Theme4};
    // theme(4) gives Theme4, for example, while theme(5) and theme(-1) give null.
    return n >= 0 && n < kThemeCount ? themes[n] : nullptr;
}

} // namespace darvick::ui
