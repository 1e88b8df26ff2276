/*
 * Applies one of five looks to the whole application and supplies the colour rules that windows
 * use to paint single controls in it. applyStyle builds a Qt style from a theme number, pairs it
 * with a palette, installs both, and records the number in file-level state that appliedStyle and
 * currentTheme read back. The per-control helpers then start from that application palette, so
 * they give the look's colours only after a look has been applied. Start-up goes from the first
 * command-line argument through parseThemeArgument to decideStartupTheme. A theme menu command
 * goes through runThemeCommand, which only changes the number and asks for a restart instead of
 * switching the look live.
 */
#include "ui/themes.h"

#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QWidget>

#include <charconv>

namespace darvick::ui {
namespace {

// Stays kThemeSystem until an applyStyle call succeeds; a failed call leaves it as it was.
int gApplied = kThemeSystem;
// Name of the style in force before the program set any, captured on the first applyStyle call so
// that theme 0 can recreate it even after another style has replaced it.
QString gSystemStyle;

// The Windows defaults of the two system colours the notes and links use.
const QColor kHotLight(0x00, 0x66, 0xCC);
const QColor kActiveCaption(0x99, 0xB4, 0xD1);

// Only the Disabled colour group is touched, so enabled text keeps the ink colour the palette set.
void setDisabledGreys(QPalette& p, const QColor& grey) {
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
}

// The two-colour constructor derives every role from the button and window colours; the calls
// after it override the roles this look wants exact.
QPalette lightPalette() {
    QPalette p(QColor(0xFB, 0xFB, 0xFB), QColor(0xF3, 0xF3, 0xF3));
    const QColor ink(0x1B, 0x1B, 0x1B);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x00, 0x5F, 0xB8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x00, 0x5F, 0xB8));
    p.setColor(QPalette::LinkVisited, QColor(0x5C, 0x2D, 0x91));
    setDisabledGreys(p, QColor(0xA0, 0xA0, 0xA0));
    return p;
}

// Besides the text roles it sets the bevel shades and the disabled Base and Button explicitly,
// replacing the ones the constructor derives from the dark surfaces.
QPalette darkPalette() {
    QPalette p(QColor(0x2D, 0x2D, 0x2D), QColor(0x20, 0x20, 0x20));
    const QColor ink(0xF0, 0xF0, 0xF0);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, QColor(0x2B, 0x2B, 0x2B));
    p.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::ToolTipText, ink);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4A));
    p.setColor(QPalette::Midlight, QColor(0x3C, 0x3C, 0x3C));
    p.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    p.setColor(QPalette::Dark, QColor(0x16, 0x16, 0x16));
    p.setColor(QPalette::Shadow, QColor(0x0A, 0x0A, 0x0A));
    p.setColor(QPalette::Highlight, QColor(0x4C, 0xC2, 0xFF));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(0x99, 0xEB, 0xFF));
    p.setColor(QPalette::LinkVisited, QColor(0xD0, 0xA8, 0xFF));
    setDisabledGreys(p, QColor(0x78, 0x78, 0x78));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x26, 0x26, 0x26));
    return p;
}

// Polar light: pale blue-grey surfaces with a teal accent.
QPalette auroraPalette() {
    QPalette p(QColor(0xDC, 0xE8, 0xF2), QColor(0xE6, 0xEF, 0xF6));
    const QColor ink(0x1A, 0x2A, 0x38);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, QColor(0xF8, 0xFB, 0xFE));
    p.setColor(QPalette::AlternateBase, QColor(0xEC, 0xF3, 0xF9));
    p.setColor(QPalette::ToolTipBase, QColor(0xF0, 0xFA, 0xFB));
    p.setColor(QPalette::ToolTipText, ink);
    p.setColor(QPalette::PlaceholderText, QColor(0x7A, 0x8A, 0x98));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x15, 0x72, 0x85));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x17, 0x6B, 0x87));
    p.setColor(QPalette::LinkVisited, QColor(0x4E, 0x4A, 0x9A));
    setDisabledGreys(p, QColor(0x98, 0xA6, 0xB2));
    return p;
}

// Themes 1 to 3 share the Fusion style and differ only in palette; 4 uses the Windows style; 0 and
// any other number recreate the saved system style. The factory gives null for a name it does not
// know, which applyStyle treats as failure.
QStyle* createStyle(int n) {
    switch (n) {
    case kThemeLight:
    case kThemeDark:
    case kThemeAurora:
        return QStyleFactory::create("Fusion");
    case kThemeClassic:
        return QStyleFactory::create("Windows");
    default:
        return QStyleFactory::create(gSystemStyle);
    }
}

// Needs the style createStyle made for the same n, since themes 0 and 4 take their palette from
// it.
QPalette paletteFor(int n, QStyle* style) {
    switch (n) {
    case kThemeLight:
        return lightPalette();
    case kThemeDark:
        return darkPalette();
    case kThemeAurora:
        return auroraPalette();
    case kThemeClassic: {
        // The classic selection blue, dark enough for white text.
        QPalette p = style->standardPalette();
        p.setColor(QPalette::Highlight, QColor(0x00, 0x63, 0xB1));
        p.setColor(QPalette::HighlightedText, Qt::white);
        return p;
    }
    // Theme 0 gets the style's own standard palette, replacing any palette an earlier look
    // installed.
    default:
        return style->standardPalette();
    }
}

// Empty input is not a number. Hex letters of either case count only when base is 16, so "1f"
// passes in base 16 and fails in base 10; signs and blanks must already be stripped.
bool allDigits(std::string_view s, int base) {
    if (s.empty())
        return false;
    for (char c : s) {
        const bool decimal = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(base == 16 && hex))
            return false;
    }
    return true;
}

// Case-insensitive search for "help" anywhere in s, folding only ASCII capitals, so "--HELP" and
// "nohelp" both match.
bool containsHelp(std::string_view s) {
    constexpr std::string_view word = "help";
    if (s.size() < word.size())
        return false;
    // Tries each start position where the whole word still fits; the inner loop stops at the first
    // mismatching letter.
    for (std::size_t i = 0; i + word.size() <= s.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < word.size() && match; ++k) {
            char c = s[i + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            match = c == word[k];
        }
        if (match)
            return true;
    }
    return false;
}

} // namespace

// True for 0 through 4, the classic look included.
bool isThemeNumber(int n) {
    return n >= kThemeSystem && n <= kThemeClassic;
}

// Returns false with nothing changed for an out-of-range number or a style the factory cannot
// build.
bool applyStyle(int n) {
    if (!isThemeNumber(n))
        return false;
    // Captured before setStyle below, so it names the platform's style and not one this function
    // installed.
    if (gSystemStyle.isEmpty())
        gSystemStyle = QApplication::style()->name();
    QStyle* style = createStyle(n);
    if (!style)
        return false;
    QApplication::setStyle(style);
    QApplication::setPalette(paletteFor(n, style));
    gApplied = n;
    return true;
}

int appliedStyle() {
    return gApplied;
}

// An unusable number becomes theme 0; only a style that cannot be built leaves the look unchanged.
void applyTheme(int styleNum) {
    applyStyle(isThemeNumber(styleNum) ? styleNum : kThemeSystem);
}

int currentTheme() {
    return gApplied;
}

// The family is chosen once per process, on the first call, from the installed families; later
// calls only set size and weight.
QFont uiFont(qreal pointSize, bool bold) {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        if (families.contains("Meiryo UI"))
            return QString("Meiryo UI");
        return QString("Noto Sans CJK JP");
    }();
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

// Traced cases: an empty argument gives None; "Help" gives Help; "  +0x2" loses blanks, sign and
// prefix and gives Number with theme 2; "4" or "-1" gives Number with theme 0; "abc" or "2x" gives
// Other.
ThemeArgument parseThemeArgument(std::string_view arg) {
    ThemeArgument result;
    if (arg.empty())
        return result;
    // Checked before any number, so an argument containing help is never read as a theme.
    if (containsHelp(arg)) {
        result.kind = ThemeArgument::Kind::Help;
        return result;
    }
    // A whole number as the platform's integer conversion reads it: leading blanks, a sign, and
    // hexadecimal digits after "$" or "0x".
    std::string_view digits = arg;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
        digits.remove_prefix(1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // The prefix has to be removed here because from_chars accepts neither "$" nor "0x".
    if (digits.starts_with('$')) {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (!allDigits(digits, base)) {
        result.kind = ThemeArgument::Kind::Other;
        return result;
    }
    result.kind = ThemeArgument::Kind::Number;
    int value = 0;
    // On overflow from_chars reports result_out_of_range and leaves value untouched, so theme
    // stays 0.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    (void)ptr;
    // A number too large for an int is still a number, and out of range like any other.
    if (ec == std::errc() && !negative && value <= kThemeAurora)
        result.theme = value;
    return result;
}

// Lists only themes 0 to 3, the numbers parseThemeArgument accepts.
QString themeArgumentHelpText() {
    return QString::fromUtf8("コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10");
}

// A Number argument applies its theme while styleNum stays 0, so the argument is not saved. None
// and Other fall back to the stored value, which styleNum keeps even when it is outside 0..4 and
// so not applied: stored 7 with no argument gives apply -1 and styleNum 7.
ThemeDecision decideStartupTheme(std::string_view arg, int storedTheme) {
    ThemeDecision d;
    const ThemeArgument a = parseThemeArgument(arg);
    switch (a.kind) {
    case ThemeArgument::Kind::Help:
        d.showHelp = true;
        break;
    case ThemeArgument::Kind::Number:
        d.apply = a.theme;
        break;
    case ThemeArgument::Kind::None:
    case ThemeArgument::Kind::Other:
        d.styleNum = storedTheme;
        d.apply = isThemeNumber(storedTheme) ? storedTheme : -1;
        break;
    }
    return d;
}

// The action's check mark has already flipped when this runs, so both early returns restore it:
// checked again when n is the current number, unchecked when the answer is no.
bool runThemeCommand(int n, QAction* action, int& styleNum, const std::function<bool()>& confirm,
                     const std::function<void()>& restart) {
    if (styleNum == n) {
        if (action)
            action->setChecked(true);
        return false;
    }
    if (!confirm()) {
        if (action)
            action->setChecked(false);
        return false;
    }
    // Set before restart so that the save made while the window closes stores n.
    styleNum = n;
    restart();
    return true;
}

QString themeRestartQuestion() {
    return QString::fromUtf8("スタイル変更を有効にするために\r\nプログラムを再起動します");
}

bool askThemeRestart(QWidget* parent) {
    return ask(parent, themeRestartQuestion(), true) == Reply::Yes;
}

// Under the light, aurora and classic looks the location fields and mask lists keep their own
// backgrounds and the look paints the grid. The dark look paints the fields fully, leaves
// mask-list text to the control and leaves the grid its own client and text. Notes and link labels
// keep their own text under every non-system look.
StyleElements styleElements(ControlGroup group, int theme) {
    constexpr StyleElements all{true, true, true};
    constexpr StyleElements fontBorder{true, false, true};
    constexpr StyleElements clientBorder{false, true, true};
    constexpr StyleElements borderOnly{false, false, true};
    // Theme 0 and unknown numbers report every part painted; paintControl still lets own colours
    // through for them.
    if (theme == kThemeSystem || !isThemeNumber(theme))
        return all;
    const bool dark = theme == kThemeDark;
    switch (group) {
    case ControlGroup::LocationField:
        return dark ? all : fontBorder;
    case ControlGroup::MaskList:
        return dark ? clientBorder : fontBorder;
    case ControlGroup::Grid:
        return dark ? borderOnly : all;
    case ControlGroup::Note:
    case ControlGroup::LinkLabel:
        return clientBorder;
    }
    // Reached only for a group value outside the enumerators.
    return all;
}

QColor infoBackground() {
    return QColor(0xFF, 0xFF, 0xE1);
}
QColor windowBackground() {
    return Qt::white;
}
QColor silverBackground() {
    return QColor(0xC0, 0xC0, 0xC0);
}

QColor locationFieldBackground(bool active) {
    return active ? infoBackground() : windowBackground();
}

// Callers can test the result with isValid: it is invalid under every look but the dark one.
QColor activeFieldMark(int theme) {
    // The hue of the info colour, dark enough for the look's light text.
    return theme == kThemeDark ? QColor(0x4A, 0x45, 0x24) : QColor();
}

QColor maskListBackground(bool switchedOn) {
    return switchedOn ? infoBackground() : silverBackground();
}

// Outside the dark look this reads the current application palette, so the answer depends on the
// look applyStyle made current.
QColor maskListTextColour(bool switchedOn, int theme) {
    if (theme == kThemeDark)
        return switchedOn ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80);
    return QApplication::palette().color(QPalette::Text);
}

// Unknown numbers fall through to plain blue, the same as theme 0.
QColor noteTextColour(int theme) {
    if (theme == kThemeDark)
        return kActiveCaption;
    if (isThemeNumber(theme) && theme != kThemeSystem)
        return kHotLight;
    return Qt::blue;
}

// Starts from the application palette, so it only gives the look's colours after applyStyle.
// Example: a mask list under theme 1 has client off, so ownBackground fills Base and Window, while
// font on keeps the look's text colour.
void paintControl(QWidget* w, ControlGroup group, int theme, const QColor& ownBackground,
                  const QColor& ownText) {
    if (!w)
        return;
    // The system look has no painting of its own: every control shows the colours it was given.
    const bool systemLook = theme == kThemeSystem || !isThemeNumber(theme);
    const StyleElements e = styleElements(group, theme);
    QPalette p = QApplication::palette();
    if ((systemLook || !e.client) && ownBackground.isValid()) {
        p.setColor(QPalette::Base, ownBackground);
        p.setColor(QPalette::Window, ownBackground);
    }
    if ((systemLook || !e.font) && ownText.isValid()) {
        // Only the Active and Inactive groups take the own text colour; the Disabled greys of the
        // palette remain.
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(QPalette::Active, role, ownText), p.setColor(QPalette::Inactive, role, ownText);
    }
    w->setPalette(p);
}

// Looks other than dark derive the grid colours from the application palette: fixed cells use the
// button face made darker by darker(108), and lines use Mid.
GridColours gridColours(int theme) {
    if (theme == kThemeDark) {
        return {QColor(34, 34, 34), QColor(Qt::white), QColor(0x2D, 0x2D, 0x2D), QColor(Qt::white),
                QColor(0x44, 0x44, 0x44)};
    }
    const QPalette p = QApplication::palette();
    const QColor face = p.color(QPalette::Button);
    return {face, p.color(QPalette::ButtonText), face.darker(108), p.color(QPalette::ButtonText),
            p.color(QPalette::Mid)};
}

// Base and AlternateBase both get the background, so alternating rows look alike; Mid and Midlight
// both get the line colour.
void paintGrid(QTableView* grid, int theme) {
    if (!grid)
        return;
    const GridColours c = gridColours(theme);
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Base, c.background);
    p.setColor(QPalette::AlternateBase, c.background);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Mid, c.gridLine);
    p.setColor(QPalette::Midlight, c.gridLine);
    grid->setPalette(p);
    // The header palette starts as a copy of the cell palette and overrides only the Button and
    // Window roles with the fixed-cell colours.
    QPalette h = p;
    h.setColor(QPalette::Button, c.fixedBackground);
    h.setColor(QPalette::Window, c.fixedBackground);
    h.setColor(QPalette::ButtonText, c.fixedText);
    h.setColor(QPalette::WindowText, c.fixedText);
    for (QHeaderView* header : {grid->horizontalHeader(), grid->verticalHeader()})
        header->setPalette(h);
}

// Black at rest under every look but dark, theme 0 included.
QColor linkRestColour(int theme) {
    return theme == kThemeDark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor linkHoverColour(int theme) {
    return theme == kThemeDark ? kActiveCaption : QColor(Qt::blue);
}

} // namespace darvick::ui
