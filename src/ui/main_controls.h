/*
 * Declares two X-macro lists, one of control types with object names and one of command names.
 * Each list is expanded into the members of MainControls or MainActions, every member a pointer
 * that starts null. The static bind functions expand the same lists again, into one lookup per
 * member, so a single list entry adds the member and its lookup together. A filled struct is only
 * a bundle of non-owning pointers: it can be copied freely, and its pointers stay usable only
 * while the window's children exist.
 */
#pragma once
// Typed handles on the main window's controls and commands. Each member is named after the object name
// of what it points at (tests find the controls by those names), and these lists are the only place
// the names are spelt in code: a misspelt control is a compile error, and one the layout failed to make
// (or made as another type) stops the program at start instead of failing later on a null pointer.

#include <QAction>

// Forward declarations are enough here because the structs hold only pointers; the matching source
// includes the full headers that the type-checked lookup needs.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimeEdit;
class QToolBar;
class QToolButton;
// QWidget is the type of bind's window and of the plain panels in the control list.
class QWidget;

namespace darvick::ui {

// These are the project's own widget types named in the control list; they are declared in this
// namespace, so the list can use them unqualified.
class ClipPanel;
class ExtraColumnsChooser;
class RadioGroup;

// X(type, object name) for every control the program reaches by name; the glossary of the names is in
// docs/ARCHITECTURE.md.
#define DARVICK_MAIN_CONTROLS(X)                                                                             \
    /* the two tabs and their split areas */                                                                 \
    X(QTabWidget, PageControl2)                                                                              \
    X(QWidget, TabSheet1)                                                                                    \
    X(QWidget, TabSheet2)                                                                                    \
    X(QSplitter, Splitter1)                                                                                  \
    X(QSplitter, Splitter4)                                                                                  \
    X(QWidget, Panel3)                                                                                       \
    X(QWidget, Panel15)                                                                                      \
    X(ClipPanel, Panel10)                                                                                    \
    X(ClipPanel, Panel16)                                                                                    \
    X(QToolButton, SpeedButton1d)                                                                            \
    X(QToolButton, SpeedButton1u)                                                                            \
    X(QToolButton, SpeedButton2d)                                                                            \
    X(QToolButton, SpeedButton2u)                                                                            \
    /* the search list and its conditions */                                                                 \
    X(QLineEdit, Edit4)                                                                                      \
    X(QListView, JvListBox1)                                                                                 \
    X(QLineEdit, Edit1)                                                                                      \
    X(QComboBox, ComboBox5)                                                                                  \
    X(QLineEdit, Edit3)                                                                                      \
    X(QRadioButton, RadioButton1)                                                                            \
    X(QRadioButton, RadioButton2)                                                                            \
    X(RadioGroup, RadioGroup1)                                                                               \
    X(QCheckBox, CheckBox1)                                                                                  \
    X(QLineEdit, Edit6)                                                                                      \
    X(QPushButton, Button1)                                                                                  \
    X(QListWidget, ListBox1)                                                                                 \
    X(QPushButton, Button2)                                                                                  \
    X(QPushButton, Button3)                                                                                  \
    X(QPushButton, Button4)                                                                                  \
    X(QPushButton, Button5)                                                                                  \
    X(QCheckBox, CheckBox2)                                                                                  \
    X(QLineEdit, Edit7)                                                                                      \
    X(QPushButton, Button6)                                                                                  \
    X(QListWidget, ListBox2)                                                                                 \
    X(QPushButton, Button7)                                                                                  \
    X(QPushButton, Button8)                                                                                  \
    X(QPushButton, Button9)                                                                                  \
    X(QPushButton, Button10)                                                                                 \
    X(QLabel, Label6)                                                                                        \
    /* the grid and its expansion and transfer conditions */                                                 \
    X(QLineEdit, Edit5)                                                                                      \
    X(QTableView, JvStringGrid1)                                                                             \
    X(RadioGroup, RadioGroup2)                                                                               \
    X(QCheckBox, CheckBox9)                                                                                  \
    X(QCheckBox, CheckBox10)                                                                                 \
    X(QCheckBox, CheckBox11)                                                                                 \
    X(QDateEdit, DateTimePicker1)                                                                            \
    X(QTimeEdit, DateTimePicker2)                                                                            \
    X(QLabel, Label11)                                                                                       \
    X(QComboBox, ComboBox2)                                                                                  \
    X(QComboBox, ComboBox3)                                                                                  \
    X(QCheckBox, CheckBox8)                                                                                  \
    X(QComboBox, ComboBox4)                                                                                  \
    X(QCheckBox, CheckBox5)                                                                                  \
    X(QCheckBox, CheckBox6)                                                                                  \
    X(QCheckBox, CheckBox3)                                                                                  \
    X(QComboBox, ComboBox1)                                                                                  \
    X(QPushButton, Button11)                                                                                 \
    X(QCheckBox, CheckBox4)                                                                                  \
    X(RadioGroup, RadioGroup3)                                                                               \
    X(QCheckBox, CheckBox7)                                                                                  \
    X(QCheckBox, CheckBox12)                                                                                 \
    X(QCheckBox, CheckBoxOutline)                                                                            \
    X(QCheckBox, CheckBoxFreeze)                                                                             \
    X(QCheckBox, CheckBoxFilter)                                                                             \
    X(ExtraColumnsChooser, ExtraColumns)                                                                     \
    X(QLabel, Label12)                                                                                       \
    /* the command area */                                                                                   \
    X(QMenuBar, ActionMainMenuBar1)                                                                          \
    X(QToolBar, ToolBar2)                                                                                    \
    X(QToolButton, ToolButton1)

// X(object name) for every command of the window (a QAction, direct child of the window).
#define DARVICK_MAIN_ACTIONS(X)                                                                              \
    X(Action2)                                                                                               \
    X(BrowsTree)                                                                                             \
    X(TrnsGrid)                                                                                              \
    X(TrnsBook)                                                                                              \
    X(P_Stop)                                                                                                \
    X(CloseSpreadSht)                                                                                        \
    X(FPropertySet)                                                                                          \
    X(TreeListSave)                                                                                          \
    X(TreeListSaveWD)                                                                                        \
    X(GridSave)                                                                                              \
    X(GridSaveWD)                                                                                            \
    X(OpenWith)                                                                                              \
    X(TreePathSet)                                                                                           \
    X(AppClose)                                                                                              \
    X(MSExcel)                                                                                               \
    X(OOCalc)                                                                                                \
    X(Theme0)                                                                                                \
    X(Theme1)                                                                                                \
    X(Theme2)                                                                                                \
    X(Theme3)                                                                                                \
    X(Theme4)                                                                                                \
    X(Hcontents)                                                                                             \
    X(Action1)                                                                                               \
    X(About)

// Holds one typed pointer per control entry, in list order. A default-built value has every
// pointer null, so only a value returned by bind is fit to use.
struct MainControls {
// X(QTabWidget, PageControl2), for example, becomes the member "QTabWidget* PageControl2 =
// nullptr;" here, and in bind the statement that sets it from the window's child named
// "PageControl2". The helper macro is undefined right after, so the name is free for the next
// expansion.
#define DARVICK_CONTROL_MEMBER(type, name) type* name = nullptr;
    DARVICK_MAIN_CONTROLS(DARVICK_CONTROL_MEMBER)
#undef DARVICK_CONTROL_MEMBER

    // Finds every control under window by its name; a missing one is a fault of the layout and ends
    // the program.
    static MainControls bind(QWidget& window);
};

// Holds one QAction pointer per command entry; like MainControls, it stays null until bind fills
// it.
struct MainActions {
// Every name in the list becomes a QAction* member, so Theme0 to Theme4 exist as members and
// theme() can gather them into an array.
#define DARVICK_ACTION_MEMBER(name) QAction* name = nullptr;
    DARVICK_MAIN_ACTIONS(DARVICK_ACTION_MEMBER)
#undef DARVICK_ACTION_MEMBER

    // The theme command of theme number n (0 to kThemeCount - 1), null for any other number.
    QAction* theme(int n) const;

    // Finds every command among window's direct children; a missing one ends the program.
    static MainActions bind(QWidget& window);
};

} // namespace darvick::ui
