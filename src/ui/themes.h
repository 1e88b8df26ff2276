#pragma once
// The five looks of the program: 0 system, 1 light, 2 dark, 3 aurora (polar light), 4 classic.
// A look is a Qt style with a palette, plus the colour rules that keep the location fields, the mask
// lists, the expansion grid and the blue notes readable in it. The functions here only paint; the
// windows own their controls and call them.

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <string_view>

class QAction;
class QTableView;
class QWidget;

namespace darvick::ui {

inline constexpr int kThemeSystem = 0;
inline constexpr int kThemeLight = 1;
inline constexpr int kThemeDark = 2;
inline constexpr int kThemeAurora = 3;
inline constexpr int kThemeClassic = 4;
inline constexpr int kThemeCount = 5;

// The look the program sets before any window exists, and keeps when a stored number is unusable.
inline constexpr int kStartupTheme = kThemeClassic;

bool isThemeNumber(int n);

// Makes the look of theme n current for the whole application (style and palette). A number outside
// 0..4 changes nothing and returns false.
bool applyStyle(int n);

// The look made current last (0..4), whichever way it was chosen.
int appliedStyle();

// As applyStyle, with a number outside 0..4 giving the system look.
void applyTheme(int styleNum);
// Same as appliedStyle(): windows that pick colours by theme ask this.
int currentTheme();

// The program's user-interface font: "Meiryo UI" where installed, else Noto Sans CJK JP.
QFont uiFont(qreal pointSize, bool bold = false);

// ---- Choosing the theme at start-up ----

// What the first command-line argument asks of the theme (an empty argument is no argument).
struct ThemeArgument {
    enum class Kind { None, Help, Number, Other };
    Kind kind = Kind::None;
    int theme = 0; // for Number: 0..3; any other number became 0
};
ThemeArgument parseThemeArgument(std::string_view arg);

// The message for a "help" argument.
QString themeArgumentHelpText();

// Which theme to apply at start-up from the argument and the stored "Theme" value. `styleNum` is the
// number the window keeps and saves at close: the stored value, or 0 when the argument chose the look
// (an argument lasts for one run only). `apply` is -1 when no look is applied (help argument, or a
// stored number outside 0..4).
struct ThemeDecision {
    bool showHelp = false;
    int apply = -1;
    int styleNum = 0;
};
ThemeDecision decideStartupTheme(std::string_view arg, int storedTheme);

// ---- Theme commands Theme0..Theme4 ----

// Runs theme command n whose action has just toggled its own check mark. `styleNum` is the window's
// StyleNum. When n is already in force the mark is set again. Otherwise `confirm` is asked (the
// restart question); on yes styleNum becomes n and `restart` is called (it closes the main window,
// which saves "Theme", and starts the program again); on no the mark of this action is removed.
// Returns true when the restart was asked for.
bool runThemeCommand(int n, QAction* action, int& styleNum, const std::function<bool()>& confirm,
                     const std::function<void()>& restart);

// The restart question as a modal Yes/No box, Yes preselected.
bool askThemeRestart(QWidget* parent);
QString themeRestartQuestion();

// ---- Per-control colours ----

// Which parts of a control the look paints; the parts it leaves show the control's own colours.
struct StyleElements {
    bool font = true;
    bool client = true;
    bool border = true;
    bool operator==(const StyleElements&) const = default;
};

enum class ControlGroup {
    LocationField, // Edit1, ComboBox5, Edit3
    MaskList,      // ListBox1, ListBox2
    Grid,          // JvStringGrid1
    Note,          // Label6, Label12
    LinkLabel,     // Label3, Label4 of the About box
};

// Under theme 0 the system look draws every control in its own colours, whatever the set says.
StyleElements styleElements(ControlGroup group, int theme);

// The controls' own colours, as the windows choose them.
QColor infoBackground();   // the active location field, a switched-on mask list
QColor windowBackground(); // the inactive location field
QColor silverBackground(); // a switched-off mask list
QColor locationFieldBackground(bool active);
// The dark look paints the location fields itself, and marks the active one with a dim info colour of
// its own, so that the cue the other looks give with the fields' own colours is kept. Invalid (no mark
// of the look's) under the other looks.
QColor activeFieldMark(int theme);
QColor maskListBackground(bool switchedOn);
// White or grey under the dark theme (by the switch), the window-text colour under the others.
QColor maskListTextColour(bool switchedOn, int theme);
// The blue notes: blue under the system look, the hot-light blue under 1, 3 and 4, the active-caption
// colour under the dark theme.
QColor noteTextColour(int theme);

// Paints w for its group under `theme`: each part the look leaves to the control gets the given own
// colour, each part the look paints gets the look's colour. An invalid own colour keeps the look's.
void paintControl(QWidget* w, ControlGroup group, int theme, const QColor& ownBackground,
                  const QColor& ownText);

// Colours of the expansion grid. Under the dark theme the grid draws its own: background RGB(34,34,34),
// white text in normal and fixed cells.
struct GridColours {
    QColor background;
    QColor text;
    QColor fixedBackground;
    QColor fixedText;
    QColor gridLine;
};
GridColours gridColours(int theme);
// Paints the expansion grid and its headers in gridColours(theme).
void paintGrid(QTableView* grid, int theme);

// Colours of the About box's link labels at rest and under the mouse.
QColor linkRestColour(int theme);
QColor linkHoverColour(int theme);

} // namespace darvick::ui
