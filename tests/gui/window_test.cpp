/*
 * Drives the main window, built in a WindowWorld, through its start state, settings round trips,
 * command arguments, tab switches, panel sizing rules, the settings-place switch and real question
 * boxes. Most tests open a window, act on its controls or actions, and read back widget state, run
 * state or the written ini and list files. The theme is process-wide, so tests that change it set
 * theme 0 again before and after. Tests that need real QMessageBox instances clear the message
 * hook and answer through QuestionUser, which polls for the active modal box.
 */
#include "window_fixture.h"

#include "app/settings_place.h"
#include "explore/gui/search_conditions.h"
#include "settings/ini_file.h"
#include "settings/list_file.h"
#include "ui/main_layout.h"
#include "ui/panel_rules.h"
#include "ui/radio_group.h"
#include "ui/themes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::WindowWorld;

namespace {

// Returns a button's text, a label's text or a group box's title, and an empty string for any
// other widget. Rows whose caption is nullptr skip this check.
QString captionOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

} // namespace

// At start, each named action must have the listed caption, "category" property, shortcut, enabled
// state and checkability. Commands that need walked or expanded data start disabled.
TEST(Window, CommandSetAsItStartsUp) {
    WindowWorld world;
    auto w = world.open();
    struct Row {
        const char* name;
        const char* caption;
        const char* category;
        const char* shortcut;
        bool enabled;
        bool checkable;
    } rows[] = {
        {"Action2", "探索位置 (&P)", "操作", "", true, false},
        {"BrowsTree", "ツリー探索 (&T)", "操作", "", true, false},
        {"TrnsGrid", "シート展開 (&S)", "操作", "", false, false},
        {"TrnsBook", "展開データ転送 (&D)", "操作", "", false, false},
        {"P_Stop", "処理中止 (&Y)", "操作", "", false, false},
        {"CloseSpreadSht", "Excel終了 (&X)", "操作", "", false, false},
        {"FPropertySet", "ファイルプロパティ", "操作", "", false, false},
        {"TreeListSave", "探索リストを保存 (&S)", "ファイル", "", false, false},
        {"TreeListSaveWD", "探索リストを保存ｰｰ更新日時付(&D)", "ファイル", "", false, false},
        {"GridSave", "展開データを保存 (&T)", "ファイル", "", false, false},
        {"GridSaveWD", "展開データを保存--更新日時付(&E)", "ファイル", "", false, false},
        {"OpenWith", "規定のプログラムで開く", "ファイル", "", false, false},
        {"TreePathSet", "探索パス設定(&P)", "ファイル", "Ctrl+S", false, false},
        {"AppClose", "アプリ終了 (&X)", "ファイル", "", true, false},
        {"MSExcel", "Microsoft Excel 利用 (&M)", "設定", "", true, true},
        {"OOCalc", "Open OfficeCalc 利用 (&O)", "設定", "", true, true},
        {"Theme0", "システム設定を使用する", "アプリ・テーマ設定", "", true, true},
        {"Theme4", "クラシック", "アプリ・テーマ設定", "", true, true},
        {"Hcontents", "目次", "ヘルプ", "", true, false},
        {"Action1", "キーワード", "ヘルプ", "", true, false},
        {"About", "バージョン情報", "ヘルプ", "", true, false},
    };
    for (const auto& r : rows) {
        QAction* a = test::namedCommand(*w, r.name);
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->property("category").toString(), QString::fromUtf8(r.category)) << r.name;
        // An empty shortcut string gives an empty QKeySequence, so those rows assert that the
        // action has no shortcut.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut))) << r.name;
        EXPECT_EQ(a->isEnabled(), r.enabled) << r.name;
        EXPECT_EQ(a->isCheckable(), r.checkable) << r.name;
    }
    // First start: Excel chosen, theme 0 checked.
    EXPECT_TRUE(w->actions().MSExcel->isChecked());
    EXPECT_FALSE(w->actions().OOCalc->isChecked());
    EXPECT_TRUE(w->actions().Theme0->isChecked());

    // Menu bar order, with the items' own captions.
    auto* bar = w->controls().ActionMainMenuBar1;
    QStringList menus;
    // The top-level menu captions are read in menu bar order.
    for (QAction* m : bar->actions())
        menus << m->text();
    EXPECT_EQ(menus, (QStringList{"ファイル(&F)", "操作(&O)", "設定(&N)", "ヘルプ(&H)"}));
    EXPECT_EQ(bar->font().pointSize(), 9);
    EXPECT_EQ(bar->font().family(), w->font().family());
    EXPECT_EQ(bar->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(0x9F, 0x9F, 0x9F));
    EXPECT_EQ(bar->palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::white));
    EXPECT_EQ(bar->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::black));
    QStringList file;
    // The File menu is listed by object name, with each separator written as "-", so both order
    // and grouping are checked.
    for (QAction* a : bar->actions()[0]->menu()->actions())
        file << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(file, (QStringList{"TreeListSave", "TreeListSaveWD", "-", "GridSave", "GridSaveWD", "-",
                                 "AppClose"}));
    QStringList help;
    for (QAction* a : bar->actions()[3]->menu()->actions())
        help << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(help, (QStringList{"目次(&I)", "キーワード(&Z)", "-", "バージョン情報(&Y)"}));
    QStringList popup;
    // Each popup entry is written as text|shortcut. The last entry carries Ctrl+S after a tab
    // inside its text and has no shortcut of its own.
    for (QAction* a : w->findChild<QMenu*>("PopupMenu1")->actions())
        popup << (a->isSeparator() ? "-" : a->text() + "|" + a->shortcut().toString());
    EXPECT_EQ(popup, (QStringList{"規定のプログラムで開く|Ctrl+R", "ファイルタイムスタンプ設定|Ctrl+T", "-",
                                  "探索パス設定(&P)\tCtrl+S|"}));
}

TEST(Window, ControlsCaptionsAndStartStates) {
    WindowWorld world;
    auto w = world.open();
    // The window is shown first, because isVisible() is false for every child of a hidden window.
    w->show();
    struct Row {
        const char* name;
        const char* caption; // nullptr: not checked
        bool enabled;
        bool visible;
    } rows[] = {
        {"ToolButton11", "探索位置", true, true},
        {"ToolButton3", "ツリー探索", true, true},
        {"ToolButton4", "シート展開", false, true},
        {"ToolButton2", "展開データ転送", false, true},
        {"ToolButton5", "処理中止", false, true},
        {"ToolButton1", "Excel終了", false, true},
        {"Edit4", nullptr, true, true},
        {"JvListBox1", nullptr, true, true},
        {"RadioButton1", "ファイル／フォルダーパス：", true, true},
        {"RadioButton2", "親フォルダーパス：", true, true},
        {"RadioGroup1", "探索 条件", true, true},
        {"CheckBox1", "【探索対象リスト】", true, true},
        {"CheckBox2", "【探索除外リスト】", true, true},
        {"Button1", "追加", false, true},
        {"Button2", "削除", false, true},
        {"Button3", "上へ", false, true},
        {"Button4", "下へ", false, true},
        {"Button5", "全クリア", true, true},
        {"Button6", "追加", false, true},
        {"Button7", "削除", false, true},
        {"Button8", "上へ", false, true},
        {"Button9", "下へ", false, true},
        {"Button10", "全クリア", true, true},
        {"Label6", "※フォルダーもワイルドカード文字で指定できます（Ⅰ文字：? / 複数文字：*）", true, true},
        {"SpeedButton1d", nullptr, true, false},
        {"RadioGroup2", "展開 条件", true, false},
        {"CheckBox9", "階層ごとにコピー処理をおこなう", true, false},
        {"CheckBox10", "コピー後ファイルのタイムスタンプを合わせる", true, false},
        {"CheckBox11", "コピー後ファイルのタイムスタンプ：", true, false},
        {"Label11", "【Excel転送条件】", true, false},
        {"CheckBox8", "表タイトル出力位置 \u3000\u3000【行】", true, false},
        {"CheckBox5", "出力日記入(最終行)", true, false},
        {"CheckBox6", "転送状況表示", true, false},
        {"CheckBox3", "分割シート出力", true, false},
        {"Button11", "位置追加", true, false},
        {"CheckBox4", "ハイパーリンク処理", true, false},
        {"CheckBox7", "相対パスリンク", true, false},
        {"CheckBox12", "探索フォルダ/リンク表示", true, false},
        {"Label12", "", true, false},
        {"JvStringGrid1", nullptr, false, false},
        {"ProgressBar1", nullptr, true, false},
    };
    for (const auto& r : rows) {
        QWidget* c = test::namedControl(*w, r.name);
        ASSERT_NE(c, nullptr) << r.name;
        if (r.caption) {
            EXPECT_EQ(captionOf(c), QString::fromUtf8(r.caption)) << r.name;
        }
        EXPECT_EQ(c->isEnabled(), r.enabled) << r.name;
        // The rows with visible false must stay hidden even though the window is shown.
        EXPECT_EQ(c->isVisible(), r.visible) << r.name;
    }
    EXPECT_EQ(w->windowTitle(), "Kanorel");
    EXPECT_EQ(w->objectName(), "FrmNomvar");
    auto* pages = w->controls().PageControl2;
    EXPECT_EQ(pages->tabText(0), "探索ブラウズ");
    EXPECT_EQ(pages->tabText(1), "シート展開(グリッド)");
    EXPECT_EQ(w->controls().ListBox1->size(), QSize(118, 160));
    EXPECT_TRUE(w->controls().CheckBox5->isChecked());
    EXPECT_EQ(w->controls().ComboBox1->itemText(4), "5th ");
    EXPECT_EQ(w->statusPanel0Width(), 140);
    // The progress bar sits at x 20 and y 3 with width 100; its height is not checked.
    EXPECT_EQ(w->progressBar()->geometry(), QRect(20, 3, 100, w->progressBar()->height()));
    EXPECT_GE(w->width(), 800);
    EXPECT_GE(w->height(), 600);
}

TEST(Window, ApplicationChoiceSetsItsCaptions) {
    WindowWorld world;
    auto w = world.open();
    // CheckBox7 is disabled before the switch, so the test shows that choosing Calc does not
    // enable it and choosing Excel does.
    w->controls().CheckBox7->setEnabled(false);
    w->actions().OOCalc->trigger();
    EXPECT_TRUE(w->actions().OOCalc->isChecked());
    EXPECT_FALSE(w->actions().MSExcel->isChecked());
    EXPECT_EQ(w->actions().CloseSpreadSht->text(), "Calc終了 (&X)");
    EXPECT_EQ(w->controls().Label11->text(), "【Calc転送条件】");
    EXPECT_EQ(w->controls().ToolButton1->text(), "Calc終了");
    EXPECT_EQ(w->controls().ToolButton1->toolTip(), "Calcを保存または保存しないで終了します");
    EXPECT_FALSE(w->controls().CheckBox7->isEnabled());
    w->actions().OOCalc->trigger(); // choosing the checked one keeps it
    EXPECT_TRUE(w->actions().OOCalc->isChecked());
    w->actions().MSExcel->trigger();
    // Choosing Excel sets prgNum to 1. The settings round trip shows that Calc is stored as PrgNum
    // 2.
    EXPECT_EQ(w->runState().prgNum, 1);
    EXPECT_TRUE(w->controls().CheckBox7->isEnabled());
    EXPECT_EQ(w->controls().ToolButton1->text(), "Excel終了");
}

TEST(Window, CountFieldsDriveTheSaveCommands) {
    WindowWorld world;
    auto w = world.open();
    // A non-empty Edit4 enables both tree-list saves but not the grid saves. An entry in Edit5
    // enables the grid saves, and clearing Edit4 turns the tree-list saves off again.
    w->controls().Edit4->setText("3");
    EXPECT_TRUE(w->actions().TreeListSave->isEnabled());
    EXPECT_TRUE(w->actions().TreeListSaveWD->isEnabled());
    EXPECT_FALSE(w->actions().GridSave->isEnabled());
    w->controls().Edit4->clear();
    w->controls().Edit5->setText("2");
    EXPECT_FALSE(w->actions().TreeListSave->isEnabled());
    EXPECT_TRUE(w->actions().GridSaveWD->isEnabled());
}

TEST(Window, SettingsAndListsComeBackOnTheNextStart) {
    WindowWorld world;
    {
        // The first window writes the ini and list files when it closes. The second window, opened
        // in the same world, must read them back.
        auto w = world.open();
        w->show();
        w->controls().ComboBox5->setEditText(QString::fromStdString(world.tree.folder("data/sub")));
        w->searchConditions()->pushHistory();
        // The empty entry and the entry with a leading space must survive the round trip as they
        // are.
        w->searchConditions()->setMasks(0, {"*.txt", "", " x"});
        w->controls().CheckBox1->setChecked(true);
        w->controls().RadioGroup1->setItemIndex(2);
        // Index -1, meaning no selection, is stored as TRowPos -1.
        w->controls().ComboBox4->setCurrentIndex(-1);
        w->actions().OOCalc->trigger();
        w->runState().datPath = "/tmp/out/";
        w->resize(900, 700);
        w->close();
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(world.dataFolder() + "darvick.ini"));
    EXPECT_EQ(ini.readInt("Window", "Width", 0), 900);
    EXPECT_EQ(ini.readInt("Condition", "BrowsIndx", 0), 2);
    EXPECT_EQ(ini.readInt("Condition", "TRowPos", 0), -1);
    EXPECT_EQ(ini.readInt("Condition", "PrgNum", 0), 2);
    EXPECT_EQ(readListFile(world.dataFolder() + "$Target_Name.Txt"),
              (std::vector<std::string>{"*.txt", "", " x"}));

    auto w = world.open();
    w->show();
    EXPECT_EQ(w->width(), 900);
    EXPECT_EQ(w->controls().ComboBox5->currentText(), QString::fromStdString(world.tree.path("data/sub")));
    // Both fields come from the combo box path. For ".../data/sub", Edit1 gets "sub" and Edit3
    // gets ".../data".
    EXPECT_EQ(w->controls().Edit1->text(), "sub");
    EXPECT_EQ(w->controls().Edit3->text(), QString::fromStdString(world.tree.path("data")));
    EXPECT_EQ(w->searchConditions()->masks(0), (QStringList{"*.txt", "", " x"}));
    EXPECT_TRUE(w->controls().CheckBox1->isChecked());
    EXPECT_EQ(w->controls().RadioGroup1->itemIndex(), 2);
    EXPECT_TRUE(w->actions().OOCalc->isChecked());
    EXPECT_EQ(w->runState().datPath, "/tmp/out/");
}

TEST(Window, StoredStateIsAppliedAtStart) {
    WindowWorld world;
    world.tree.file("prog/config/darvick.ini",
                    "[Condition]\nRowPos=0\nTableTitle=1\nTRowPos=3\nToDoKind=2\n");
    auto w = world.open();
    EXPECT_EQ(w->controls().PageControl2->currentIndex(), 1);
    EXPECT_FALSE(w->controls().CheckBox8->isChecked());
    EXPECT_EQ(w->controls().ComboBox4->currentIndex(), -1);
}

// Each case starts a new world with a stored theme. HELP and -help show help, skip the preparation
// and write nothing. A valid number is applied; "7" falls back to 0; "abc" keeps the stored theme.
TEST(Window, ArgumentsChooseTheThemeOrSkipThePreparation) {
    struct Case {
        const char* arg;
        int stored;
        int applied; // the theme in use after start
        bool helpShown;
        bool written; // settings written at the end
    } cases[] = {
        {"HELP", 3, 0, true, false}, {"-help", 3, 0, true, false}, {"2", 3, 2, false, true},
        {"7", 3, 0, false, true},    {"abc", 3, 3, false, true},   {"", 1, 1, false, true},
    };
    for (const auto& c : cases) {
        WindowWorld world;
        world.tree.file("prog/config/darvick.ini", "[Condition]\nTheme=" + std::to_string(c.stored) + "\n");
        // The theme is process-wide, so it is reset before each window; otherwise one case would
        // start in the previous case's theme.
        ui::applyTheme(0);
        auto w = world.open(*c.arg ? QStringList{c.arg} : QStringList{});
        EXPECT_EQ(!world.messages.isEmpty(), c.helpShown) << c.arg;
        EXPECT_EQ(ui::currentTheme(), c.applied) << c.arg;
        EXPECT_EQ(w->prepared(), !c.helpShown) << c.arg;
        w->close();
        IniFile ini;
        ini.load(world.dataFolder() + "darvick.ini");
        // The presence of Window/Left is taken as the sign that the settings were written at
        // close.
        const bool written = ini.value("Window", "Left").has_value();
        EXPECT_EQ(written, c.written) << c.arg;
        if (written) { // a theme from the command line is never kept
            // Example: with arg "2" and stored 3, theme 2 is in use, but the ini afterwards holds
            // Theme=0. With "abc" or no argument, the stored value is written back.
            const int want = std::string(c.arg) == "abc" || !*c.arg ? c.stored : 0;
            EXPECT_EQ(ini.readInt("Condition", "Theme", -1), want) << c.arg;
        }
    }
    ui::applyTheme(0);
}

TEST(Window, MaskSwitchUnderAnArgumentThemeColoursByStyleNum) {
    WindowWorld world;
    auto w = world.open({"2"});
    ASSERT_EQ(ui::currentTheme(), 2);
    // The argument sets the theme in use, but styleNum stays 0.
    ASSERT_EQ(w->runState().styleNum, 0);
    auto* list = w->controls().ListBox1;
    // The start applies the look's adjustments; a click then asks StyleNum, which is not the dark one.
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    w->controls().CheckBox1->click();
    // After the click, the list colour comes from maskListTextColour with styleNum 0, not from the
    // theme applied by the argument.
    EXPECT_EQ(list->palette().color(QPalette::Text), ui::maskListTextColour(true, 0));
    EXPECT_NE(list->palette().color(QPalette::Text), QColor(Qt::white));
    w->close();
    ui::applyTheme(0);
}

TEST(Window, UserTabSwitchSetsToDoKind) {
    WindowWorld world;
    auto w = world.open();
    w->show();
    auto* pages = w->controls().PageControl2;
    pages->setCurrentIndex(1); // a switch by the program
    EXPECT_EQ(w->runState().toDoKind, 1);
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(w->runState().toDoKind, 2);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_FALSE(w->actions().TreePathSet->isEnabled());
    // The keyboard and the wheel switch tabs as the user's own too.
    QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
    // With two tabs, Ctrl+Tab from page 1 wraps round to page 0.
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(w->runState().toDoKind, 1);
    const QPointF at = bar->tabRect(0).center();
    // One wheel notch downward (delta -120) over the tab bar moves to the next tab.
    QWheelEvent wheel(at, bar->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(w->runState().toDoKind, 2);
    // Pending events are handled before the program's own switch, so nothing queued by the wheel
    // is counted toward it.
    QCoreApplication::processEvents();
    pages->setCurrentIndex(0); // the program's own switch again
    EXPECT_EQ(w->runState().toDoKind, 2);
}

TEST(PanelRules, ScaleUnitsImagesAndCollapseSteps) {
    struct Dpi {
        int dpi, s, toolbar, small;
    } dpis[] = {{96, 1, 24, 16},  {120, 1, 24, 16}, {121, 1, 32, 32}, {144, 2, 32, 32},
                {191, 2, 32, 32}, {192, 2, 48, 32}, {240, 2, 48, 32}, {288, 3, 48, 32}};
    for (const auto& d : dpis) {
        // Thresholds shown by the table: 120 dpi still gives 16 and 24 pixels, 121 gives 32 and
        // 32, 144 gives scale 2, 192 gives a 48-pixel toolbar, and 288 gives scale 3.
        EXPECT_EQ(ui::scaleUnitFor(d.dpi), d.s) << d.dpi;
        EXPECT_EQ(ui::toolbarImageSize(d.dpi), d.toolbar) << d.dpi;
        EXPECT_EQ(ui::panelButtonImageSize(d.dpi), d.small) << d.dpi;
    }
    // Collapse: at most the target, more than target - step; at least one step.
    EXPECT_EQ(ui::collapsedHeight(200, 150, 5), 150);
    // From 203 in steps of 5, the result is 148: at most 150 but above 145. At 150 it still takes
    // one step, to 145. Expanding from 101 toward 150 in steps of 10 gives 151, and from 160 one
    // step gives 170.
    EXPECT_EQ(ui::collapsedHeight(203, 150, 5), 148);
    EXPECT_EQ(ui::collapsedHeight(150, 150, 5), 145);
    EXPECT_EQ(ui::expandedHeight(100, 150, 10), 150);
    EXPECT_EQ(ui::expandedHeight(101, 150, 10), 151);
    EXPECT_EQ(ui::expandedHeight(160, 150, 10), 170);
}

TEST(PanelRules, ButtonsFollowTheLowerAreaAndMoveTheSplit) {
    WindowWorld world;
    auto w = world.open();
    w->resize(900, 800);
    w->show();
    auto* splitter = w->controls().Splitter1;
    QWidget* lower = w->controls().Panel10;
    QWidget* group = w->controls().RadioGroup1;
    // b1 is the bottom of RadioGroup1, measured in the lower panel's coordinates. The split
    // positions below are set relative to it.
    const int b1 = group->mapTo(lower, QPoint(0, group->height())).y();
    const int total = splitter->sizes()[0] + splitter->sizes()[1];

    // With the lower area 10 pixels short of b1, only the up button shows. A click grows the area
    // to at least b1+10 and below b1+15, after which neither button shows.
    splitter->setSizes({total - (b1 - 10), b1 - 10});
    QApplication::processEvents();
    EXPECT_TRUE(w->controls().SpeedButton1u->isVisible());
    EXPECT_FALSE(w->controls().SpeedButton1d->isVisible());
    QTest::mouseClick(w->controls().SpeedButton1u, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_GE(lower->height(), b1 + 10);
    EXPECT_LT(lower->height(), b1 + 15);
    EXPECT_FALSE(w->controls().SpeedButton1u->isVisible());
    EXPECT_FALSE(w->controls().SpeedButton1d->isVisible());

    // With the lower area 60 pixels past b1, the down button shows. A click shrinks the area to at
    // most b1+10 and above b1+5.
    splitter->setSizes({total - (b1 + 60), b1 + 60});
    QApplication::processEvents();
    EXPECT_TRUE(w->controls().SpeedButton1d->isVisible());
    QTest::mouseClick(w->controls().SpeedButton1d, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_LE(lower->height(), b1 + 10);
    EXPECT_GT(lower->height(), b1 + 5);
    EXPECT_FALSE(w->controls().SpeedButton1d->isVisible());

    // Never below 32 pixels.
    splitter->setSizes({total, 0});
    // Even when the splitter gives the lower area nothing, it keeps at least 32 pixels.
    QApplication::processEvents();
    EXPECT_GE(lower->height(), 32);
}

TEST(Window, SettingsPlaceSwitchMovesWhereTheWindowWrites) {
    WindowWorld world;
    world.tree.file("prog/config/darvick.ini", "[Condition]\nBrowsIndx=1\n");
    auto w = world.open();
    EXPECT_EQ(app::settingsPlaceCaption(*w), "個別設定にする");
    // The ini starts in the program's own config folder. After the switch, the ini path lies under
    // HOME's .config folder, the close writes BrowsIndx 2 there, and the old file keeps 1.
    QString caption = app::switchSettingsPlace(*w, "共通環境を使う");
    EXPECT_EQ(caption, "共通設定にする");
    const std::string individual = world.tree.path("home") + "/.config/Velmoran/Darvick/";
    EXPECT_EQ(w->runState().iniFilePath.toStdString(), individual + "darvick.ini");
    w->controls().RadioGroup1->setItemIndex(2);
    w->close();
    IniFile ini;
    ASSERT_TRUE(ini.load(individual + "darvick.ini"));
    EXPECT_EQ(ini.readInt("Condition", "BrowsIndx", 0), 2);
    IniFile old;
    ASSERT_TRUE(old.load(world.dataFolder() + "darvick.ini"));
    EXPECT_EQ(old.readInt("Condition", "BrowsIndx", 0), 1);
}

namespace {

// The two ways to close a question box without pressing any of its buttons.
enum class Dismissal { Escape, TitleBarClose };

// Plays the user in the real question boxes that open while it lives (no message hook): act gets each
// box once and answers or dismisses it.
class QuestionUser {
public:
    explicit QuestionUser(std::function<void(QMessageBox&)> act) : act_(std::move(act)) {
        // Every 5 ms the timer looks for an active modal QMessageBox. The timer also fires inside
        // the box's own event loop, so it acts while the asking call is still blocked.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // last_ is a QPointer, so it becomes null when its box is deleted. A later box at the
            // same address is then still seen as new and gets act once.
            if (!box || box == last_)
                return;
            last_ = box;
            texts << box->text();
            act_(*box);
        });
        timer_.start(5);
    }
    QStringList texts;

private:
    std::function<void(QMessageBox&)> act_;
    QPointer<QMessageBox> last_;
    QTimer timer_;
};

void dismiss(QMessageBox& box, Dismissal how) {
    if (how == Dismissal::TitleBarClose) {
        // close() sends the box the same close event that the title bar's close button does.
        box.close();
        return;
    }
    // A key goes to the focused button first, as a real key press does.
    QWidget* focus = QApplication::focusWidget();
    // Falls back to the box itself when focus is outside it.
    QTest::keyClick(focus && box.isAncestorOf(focus) ? focus : &box, Qt::Key_Escape);
}

} // namespace

TEST(Window, RealQuestionBoxTellsADismissalFromAnAnswer) {
    struct Case {
        const char* what;
        bool defaultYes;
        std::function<void(QMessageBox&)> act;
        ui::Reply reply;
    } cases[] = {
        {"Escape", true, [](QMessageBox& b) { dismiss(b, Dismissal::Escape); }, ui::Reply::Closed},
        {"title bar close", false, [](QMessageBox& b) { dismiss(b, Dismissal::TitleBarClose); },
         ui::Reply::Closed},
        {"Yes clicked", false, [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, ui::Reply::Yes},
        {"No clicked", true, [](QMessageBox& b) { b.button(QMessageBox::No)->click(); }, ui::Reply::No},
        {"Enter on the preselected Yes", true,
         [](QMessageBox& b) { QTest::keyClick(b.defaultButton(), Qt::Key_Return); }, ui::Reply::Yes},
        {"Enter on the preselected No", false,
         [](QMessageBox& b) { QTest::keyClick(b.defaultButton(), Qt::Key_Return); }, ui::Reply::No},
    };
    // The hook is cleared so that ui::ask opens a real box. The cases show that Escape and the
    // title bar's close both give Closed, while Enter gives whichever button defaultYes
    // preselected.
    ui::setMessageHook({});
    for (const Case& c : cases) {
        QuestionUser user(c.act);
        EXPECT_EQ(ui::ask(nullptr, "?", c.defaultYes), c.reply) << c.what;
        // Each ask must show exactly one box.
        EXPECT_EQ(user.texts.size(), 1) << c.what;
    }
}

// Escape or the title bar's close on either question of the settings-place switch leaves every folder,
// the data folder, the write-at-end flag and the caption as they were: going common with "No" would
// delete the individual folder and restart the program.
TEST(Window, ClosingTheSettingsPlaceQuestionChangesNothing) {
    for (bool goingCommon : {false, true}) {
        for (Dismissal how : {Dismissal::Escape, Dismissal::TitleBarClose}) {
            SCOPED_TRACE(std::string(goingCommon ? "going common" : "going individual") +
                         (how == Dismissal::Escape ? ", Escape" : ", title bar close"));
            WindowWorld world;
            const std::string individual = world.tree.path("home/.config/Velmoran/Darvick");
            // The common ini is placed under the folder that WindowWorld puts in XDG_CONFIG_DIRS.
            // An individual ini exists only in the going-common cases.
            world.tree.file("etc/Velmoran/Darvick/darvick.ini", "[Condition]\nBrowsIndx=1\n");
            if (goingCommon)
                world.tree.file("home/.config/Velmoran/Darvick/darvick.ini", "[Condition]\nBrowsIndx=2\n");
            auto w = world.open();
            const QString dataFolder = w->runState().myAppDataPath;
            // Cleared after open, because WindowWorld installed its own hook; the question must be
            // a real box that QuestionUser can dismiss.
            ui::setMessageHook({});
            QuestionUser user([how](QMessageBox& box) { dismiss(box, how); });
            // The caption passed in must come back unchanged, because the question was dismissed
            // rather than answered.
            const QString caption = app::switchSettingsPlace(*w, "共通環境を使う");

            ASSERT_EQ(user.texts.size(), 1);
            EXPECT_EQ(
                user.texts[0],
                goingCommon
                    ? "現在の設定を共通設定にコピーしますか？「No」のときは、すでにある共通設定になります"
                    : "共通設定からコピーしますか？「No」のときは初期設定になります");
            // Checked before anything else: a wrong answer here would have restarted the program.
            ASSERT_EQ(std::filesystem::exists(individual), goingCommon);
            EXPECT_EQ(caption, "共通環境を使う");
            EXPECT_EQ(w->runState().myAppDataPath, dataFolder);
            EXPECT_TRUE(w->runState().commonConfigFlg);
            if (goingCommon) {
                // The individual ini must keep its bytes after the dismissed question.
                EXPECT_EQ(test::readFile(individual + "/darvick.ini"), "[Condition]\nBrowsIndx=2\n");
            }
        }
    }
}

TEST(Window, ThemeCommandAsksBeforeTheRestart) {
    WindowWorld world;
    auto w = world.open();
    // The theme in force: no question, the mark stays.
    w->actions().Theme0->trigger();
    EXPECT_TRUE(w->actions().Theme0->isChecked());
    EXPECT_TRUE(world.messages.isEmpty());
    // Another one answered No: its mark goes, the old one stays, nothing changes.
    world.replies = {ui::Reply::No};
    // The queued No answers the restart question, so the Theme2 mark is removed, Theme0 stays
    // checked and styleNum stays 0.
    w->actions().Theme2->trigger();
    EXPECT_EQ(world.messages.value(0), "スタイル変更を有効にするために\r\nプログラムを再起動します");
    EXPECT_FALSE(w->actions().Theme2->isChecked());
    EXPECT_TRUE(w->actions().Theme0->isChecked());
    EXPECT_EQ(w->runState().styleNum, 0);
}
