// The five looks: which one start-up applies from the setting and the argument, the theme commands with
// their restart question, and the colours that keep the controls readable.

#include "ui/themes.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QTest>

using namespace darvick::ui;

namespace {

// lightnessF is HSL lightness from 0 to 1; looks() counts anything under 0.25 as dark.
double lightness(const QColor& c) {
    return c.lightnessF();
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    // Each channel is linearised before weighting; for white against black the luminances are 1
    // and 0, giving (1 + 0.05) / (0 + 0.05) = 21. Dividing the larger by the smaller keeps the
    // ratio at 1 or more whatever the argument order.
    auto lum = [](const QColor& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class ThemesTest : public QObject {
    Q_OBJECT

private slots:
    // Columns: the command-line argument, the stored setting, and the expected showHelp, apply and
    // styleNum of the decision.
    void startupDecision_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("help");
        QTest::addColumn<int>("apply");
        QTest::addColumn<int>("styleNum");
        QTest::newRow("first start") << "" << 0 << false << 0 << 0;
        QTest::newRow("stored dark") << "" << 2 << false << 2 << 2;
        QTest::newRow("stored classic") << "" << 4 << false << 4 << 4;
        // A stored number outside the themes expects apply -1, meaning nothing applied, while
        // styleNum keeps the 9.
        QTest::newRow("stored out of range") << "" << 9 << false << -1 << 9;
        // An accepted argument sets apply for this run and expects styleNum 0, so the stored 3 is
        // not carried on; arguments 4, 7, -1 and the overlong number expect apply 0.
        QTest::newRow("argument 1 lasts one run") << "1" << 3 << false << 1 << 0;
        QTest::newRow("argument 3 is aurora") << "3" << 0 << false << 3 << 0;
        QTest::newRow("argument 4 is not classic") << "4" << 2 << false << 0 << 0;
        QTest::newRow("argument 7") << "7" << 2 << false << 0 << 0;
        QTest::newRow("argument -1") << "-1" << 2 << false << 0 << 0;
        QTest::newRow("argument +2") << "+2" << 0 << false << 2 << 0;
        QTest::newRow("huge number") << "99999999999" << 2 << false << 0 << 0;
        // Text the parser rejects ("abc", "2 ", "0x", "2a") falls back to the stored number for
        // both apply and styleNum, whereas " 2", "0x2" and "$3" are read as numbers.
        QTest::newRow("not a number") << "abc" << 2 << false << 2 << 2;
        QTest::newRow("leading blank") << " 2" << 1 << false << 2 << 0;
        QTest::newRow("hexadecimal") << "0x2" << 1 << false << 2 << 0;
        QTest::newRow("hexadecimal with $") << "$3" << 1 << false << 3 << 0;
        QTest::newRow("trailing blank") << "2 " << 1 << false << 1 << 1;
        QTest::newRow("bare prefix") << "0x" << 1 << false << 1 << 1;
        QTest::newRow("hex digit without prefix") << "2a" << 1 << false << 1 << 1;
        // Help in any case, after "/" or "-", expects showHelp with apply -1 and styleNum 0.
        QTest::newRow("help in capitals") << "/HELP" << 2 << true << -1 << 0;
        QTest::newRow("dash help") << "-help" << 2 << true << -1 << 0;
    }
    void startupDecision() {
        QFETCH(QString, arg);
        QFETCH(int, stored);
        QFETCH(bool, help);
        QFETCH(int, apply);
        QFETCH(int, styleNum);
        const ThemeDecision d = decideStartupTheme(arg.toStdString(), stored);
        QCOMPARE(d.showHelp, help);
        QCOMPARE(d.apply, apply);
        QCOMPARE(d.styleNum, styleNum);
    }

    // The help text uses "\r\n" as its line break, and the exact string is compared.
    void helpText() {
        QCOMPARE(themeArgumentHelpText(),
                 QString::fromUtf8("コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10"));
    }

    // Theme 0 has no row here; only the four numbered looks are checked for style name and
    // darkness.
    void looks_data() {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << 1 << "fusion" << false;
        QTest::newRow("dark") << 2 << "fusion" << true;
        QTest::newRow("aurora") << 3 << "fusion" << false;
        QTest::newRow("classic") << 4 << "windows" << false;
    }
    void looks() {
        QFETCH(int, theme);
        QFETCH(QString, style);
        QFETCH(bool, dark);
        // Each look needs Window and Base below 0.25 lightness exactly when it is dark, and a WCAG
        // ratio of at least 4.5 for each of the four text and background pairs; a failure reports
        // the foreground role number.
        QVERIFY(applyStyle(theme));
        QCOMPARE(appliedStyle(), theme);
        QCOMPARE(QApplication::style()->name().toLower(), style);
        const QPalette p = QApplication::palette();
        QCOMPARE(lightness(p.color(QPalette::Window)) < 0.25, dark);
        QCOMPARE(lightness(p.color(QPalette::Base)) < 0.25, dark);
        for (auto [fg, bg] : {std::pair{QPalette::WindowText, QPalette::Window},
                              {QPalette::Text, QPalette::Base},
                              {QPalette::ButtonText, QPalette::Button},
                              {QPalette::HighlightedText, QPalette::Highlight}})
            QVERIFY2(contrast(p.color(fg), p.color(bg)) >= 4.5, qPrintable(QString::number(fg)));
        // Aurora alone is also required to have a window colour with more blue than red.
        if (theme == kThemeAurora) {
            const QColor w = p.color(QPalette::Window);
            QVERIFY(w.blue() > w.red());
        }
    }

    // Classic is applied first so that a rejected 5 or -1, which must return false, would show up
    // if it changed appliedStyle().
    void unknownNumberKeepsTheLook() {
        QVERIFY(applyStyle(kThemeClassic));
        QVERIFY(!applyStyle(5));
        QVERIFY(!applyStyle(-1));
        QCOMPARE(appliedStyle(), kThemeClassic);
    }

    // styleNum starts at 2, the theme in force; runThemeCommand returns true only when it goes on
    // to the restart callback.
    void themeCommand() {
        QAction action;
        action.setCheckable(true);
        int styleNum = 2;
        int restarts = 0;
        int asked = 0;
        auto restart = [&] { ++restarts; };

        // The theme in force: its action toggled itself off, and is checked again without a question.
        action.setChecked(false);
        QVERIFY(!runThemeCommand(
            2, &action, styleNum, [&] { return ++asked, true; }, restart));
        QVERIFY(action.isChecked());
        QCOMPARE(asked, 0);

        // No: nothing changes but the new mark goes.
        action.setChecked(true);
        QVERIFY(!runThemeCommand(
            1, &action, styleNum, [&] { return ++asked, false; }, restart));
        QVERIFY(!action.isChecked());
        QCOMPARE(styleNum, 2);
        QCOMPARE(restarts, 0);

        // Yes: the number changes before the restart, so that closing saves it.
        int seenAtRestart = -1;
        QVERIFY(runThemeCommand(
            1, &action, styleNum, [] { return true; }, [&] { seenAtRestart = styleNum; }));
        QCOMPARE(seenAtRestart, 1);
        QCOMPARE(themeRestartQuestion(),
                 QString::fromUtf8("スタイル変更を有効にするために\r\nプログラムを再起動します"));
    }

    // The expected colours are read from the live light and dark palettes, and because applyStyle
    // changes the global look, maskListColours applies its own theme again before painting.
    void maskListColours_data() {
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("base");
        applyStyle(kThemeLight);
        const QColor lightInk = QApplication::palette().color(QPalette::Text);
        applyStyle(kThemeDark);
        const QColor darkBase = QApplication::palette().color(QPalette::Base);
        QTest::newRow("dark, switched on") << 2 << true << QColor(Qt::white) << darkBase;
        QTest::newRow("dark, switched off") << 2 << false << QColor(0x80, 0x80, 0x80) << darkBase;
        QTest::newRow("light, on") << 1 << true << lightInk << infoBackground();
        QTest::newRow("light, off") << 1 << false << lightInk << silverBackground();
    }
    void maskListColours() {
        QFETCH(int, theme);
        QFETCH(bool, on);
        QFETCH(QColor, text);
        QFETCH(QColor, base);
        applyStyle(theme);
        QListWidget list;
        paintControl(&list, ControlGroup::MaskList, theme, maskListBackground(on),
                     maskListTextColour(on, theme));
        QCOMPARE(list.palette().color(QPalette::Text), text);
        QCOMPARE(list.palette().color(QPalette::Base), base);
    }

    // Every expected StyleElements here has its third flag set; the cases differ in the first two
    // by group and theme, for example LocationField clears the second flag under theme 3 but not
    // under theme 2.
    void controlElements() {
        const StyleElements all{true, true, true}, fontBorder{true, false, true},
            clientBorder{false, true, true}, border{false, false, true};
        QCOMPARE(styleElements(ControlGroup::LocationField, 2), all);
        QCOMPARE(styleElements(ControlGroup::LocationField, 3), fontBorder);
        QCOMPARE(styleElements(ControlGroup::MaskList, 2), clientBorder);
        QCOMPARE(styleElements(ControlGroup::MaskList, 4), fontBorder);
        QCOMPARE(styleElements(ControlGroup::Grid, 2), border);
        QCOMPARE(styleElements(ControlGroup::Grid, 1), all);
        QCOMPARE(styleElements(ControlGroup::Note, 1), clientBorder);
        QCOMPARE(styleElements(ControlGroup::Note, 0), all);

        QCOMPARE(noteTextColour(2), QColor(0x99, 0xB4, 0xD1));
        QCOMPARE(noteTextColour(3), QColor(0x00, 0x66, 0xCC));
        QCOMPARE(noteTextColour(0), QColor(Qt::blue));

        // The dark grid colours are fixed values, while the light background has to equal the
        // palette's Button colour, so light is applied first.
        const GridColours dark = gridColours(kThemeDark);
        QCOMPARE(dark.background, QColor(34, 34, 34));
        QCOMPARE(dark.text, QColor(Qt::white));
        QCOMPARE(dark.fixedText, QColor(Qt::white));
        applyStyle(kThemeLight);
        QCOMPARE(gridColours(kThemeLight).background, QApplication::palette().color(QPalette::Button));
    }
};

// QTEST_MAIN creates the application and runs each private slot, feeding every _data slot's rows
// to the test of the same name.
QTEST_MAIN(ThemesTest)
#include "themes_test.moc"
