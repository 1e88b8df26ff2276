/*
 * Creates the main window's commands and the controls that show them. buildCommandMap makes one
 * named action per kCommands entry on the window, binds them into MainActions, gives the main ones
 * icons, and builds the menu bar and tool bar. buildPopupMenu then adds the context menu that
 * three views share. Menu items with captions of their own, and the tool buttons, are separate
 * objects: they follow their command through its changed signal and trigger it, so a change to a
 * command shows everywhere it appears.
 */
#include "ui/fonts.h"
#include "ui/main_layout.h"
#include "ui/themes.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace darvick::ui {
namespace {

// One row of the command table. An empty shortcut means none, and enabled and checkable give the
// action's state when it is created.
struct CommandDefinition {
    const char* name;
    const char* caption;
    const char* category;
    const char* shortcut;
    bool enabled;
    bool checkable;
};

// The command set: name, caption, category, shortcut, start state.
constexpr CommandDefinition kCommands[] = {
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
    {"Theme1", "ライト", "アプリ・テーマ設定", "", true, true},
    {"Theme2", "ダーク", "アプリ・テーマ設定", "", true, true},
    {"Theme3", "オーロラ", "アプリ・テーマ設定", "", true, true},
    {"Theme4", "クラシック", "アプリ・テーマ設定", "", true, true},
    {"Hcontents", "目次", "ヘルプ", "", true, false},
    {"Action1", "キーワード", "ヘルプ", "", true, false},
    {"About", "バージョン情報", "ヘルプ", "", true, false},
};

// A menu item or popup item with a caption of its own: it shows the command's state and runs it.
QAction* itemFor(QAction* command, const QString& caption, QObject* parent, const char* name) {
    // The item is parented to the menu it is added to, so it goes away with that menu.
    auto* item = new QAction(caption, parent);
    item->setObjectName(QString::fromLatin1(name));
    // sync copies all four states from the command: once now, then on every change of the command.
    auto sync = [item, command] {
        item->setEnabled(command->isEnabled());
        item->setVisible(command->isVisible());
        item->setCheckable(command->isCheckable());
        item->setChecked(command->isChecked());
    };
    sync();
    QObject::connect(command, &QAction::changed, item, sync);
    // When triggering leaves the command's state unchanged, no changed signal comes, yet the
    // item's own click has already flipped its check. The sync afterwards puts the item back in
    // step.
    QObject::connect(item, &QAction::triggered, command, [command, sync] {
        command->trigger();
        sync();
    });
    return item;
}

// The button follows only the command's enabled state and icon, not its checked state, and a click
// triggers the command.
QToolButton* toolButton(QToolBar* bar, QAction* command, const char* name, const QString& caption,
                        const QString& hint, bool hintShown) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(command->icon());
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(77, 53);
    b->setAutoRaise(true);
    b->setFont(uiFont(8));
    // With hintShown off, the hint is kept in the "hint" property instead, so no tooltip appears.
    if (hintShown)
        b->setToolTip(hint);
    else
        b->setProperty("hint", hint);
    b->setEnabled(command->isEnabled());
    QObject::connect(command, &QAction::changed, b, [b, command] {
        b->setEnabled(command->isEnabled());
        b->setIcon(command->icon());
    });
    QObject::connect(b, &QToolButton::clicked, command, &QAction::trigger);
    bar->addWidget(b);
    return b;
}

void addSeparator(QToolBar* bar, int width) {
    auto* gap = new QWidget(bar);
    gap->setFixedWidth(width);
    bar->addWidget(gap);
}

} // namespace

MainActions buildCommandMap(QMainWindow& w) {
    for (const auto& c : kCommands) {
        auto* a = new QAction(QString::fromUtf8(c.caption), &w);
        a->setObjectName(QString::fromLatin1(c.name));
        a->setProperty("category", QString::fromUtf8(c.category));
        a->setCheckable(c.checkable);
        a->setEnabled(c.enabled);
        // *c.shortcut tests for a non-empty string. In the table only TreePathSet has one, Ctrl+S.
        if (*c.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(c.shortcut)));
        // Each action is owned by the window and added to it, so its shortcut works across the
        // window.
        w.addAction(a);
    }
    const MainActions commands = MainActions::bind(w);
    const char* images[] = {"location", "walk", "grid", "excel", "calc", "close", "stop"};
    auto icon = [&](int i) { return QIcon(QString(":/icons/%1.svg").arg(images[i])); };
    commands.Action2->setIcon(icon(0));
    commands.BrowsTree->setIcon(icon(1));
    commands.TrnsGrid->setIcon(icon(2));
    commands.TrnsBook->setIcon(icon(3));
    commands.CloseSpreadSht->setIcon(icon(5));
    commands.P_Stop->setIcon(icon(6));

    // The exclusive policy makes checking one spreadsheet application uncheck the other, so at
    // most one is checked.
    auto* appGroup = new QActionGroup(&w);
    appGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    appGroup->addAction(commands.MSExcel);
    appGroup->addAction(commands.OOCalc);

    // The menu bar and tool bar are stacked with no margins or spacing in one widget, which
    // becomes the window's menu widget.
    auto* controlBar = new QWidget(&w);
    controlBar->setObjectName("ControlBar1");
    auto* cv = new QVBoxLayout(controlBar);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);

    auto* menuBar = new QMenuBar(controlBar);
    menuBar->setObjectName("ActionMainMenuBar1");
    menuBar->setMinimumWidth(220);
    // The menu bar keeps its own look in every theme: 9-point text, grey disabled items, and a white
    // highlight with black text on the item under the mouse.
    QFont menuFont = w.font();
    menuFont.setPointSize(9);
    menuBar->setFont(menuFont);
    QPalette menuColours = menuBar->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        menuColours.setColor(QPalette::Disabled, role, QColor(0x9F, 0x9F, 0x9F));
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        menuColours.setColor(group, QPalette::Highlight, Qt::white);
        menuColours.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    menuBar->setPalette(menuColours);
    // A non-native bar stays inside the window, where the font and palette set here apply.
    menuBar->setNativeMenuBar(false);
    // The file and operation menus hold the commands themselves and show the table captions. The
    // theme and help menus use itemFor for captions with other accelerator keys.
    auto* file = menuBar->addMenu("ファイル(&F)");
    file->setObjectName("MenuFile");
    file->addAction(commands.TreeListSave);
    file->addAction(commands.TreeListSaveWD);
    file->addSeparator();
    file->addAction(commands.GridSave);
    file->addAction(commands.GridSaveWD);
    file->addSeparator();
    file->addAction(commands.AppClose);
    auto* ops = menuBar->addMenu("操作(&O)");
    ops->setObjectName("MenuOperation");
    for (QAction* command : {commands.Action2, commands.BrowsTree, commands.TrnsGrid, commands.TrnsBook,
                             commands.P_Stop, commands.CloseSpreadSht})
        ops->addAction(command);
    auto* settings = menuBar->addMenu("設定(&N)");
    settings->setObjectName("MenuSettings");
    settings->addAction(commands.MSExcel);
    settings->addAction(commands.OOCalc);
    settings->addSeparator();
    auto* themes = settings->addMenu("アプリ・テーマ設定(&Z)");
    themes->setObjectName("MenuTheme");
    const char* themeCaptions[] = {"システム設定を使用する(&Z)", "ライト(&Y)", "ダーク(&X)", "オーロラ(&V)",
                                   "クラシック(&W)"};
    // Five passes match the five theme captions, with commands.theme(i) paired to caption i.
    for (int i = 0; i < 5; ++i) {
        QByteArray name = "MenuTheme" + QByteArray::number(i);
        themes->addAction(
            itemFor(commands.theme(i), QString::fromUtf8(themeCaptions[i]), themes, name.constData()));
    }
    auto* help = menuBar->addMenu("ヘルプ(&H)");
    help->setObjectName("MenuHelp");
    help->addAction(itemFor(commands.Hcontents, "目次(&I)", help, "MenuHcontents"));
    help->addAction(itemFor(commands.Action1, "キーワード(&Z)", help, "MenuAction1"));
    help->addSeparator();
    help->addAction(itemFor(commands.About, "バージョン情報(&Y)", help, "MenuAbout"));
    cv->addWidget(menuBar);

    auto* bar = new QToolBar(controlBar);
    bar->setObjectName("ToolBar2");
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setMinimumWidth(200);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Only ToolButton2 and ToolButton1 get tooltips, ToolButton1 an empty one. The other buttons
    // keep their hint as a property.
    toolButton(bar, commands.Action2, "ToolButton11", "探索位置", "探索位置の基準フォルダーを決定します",
               false);
    toolButton(bar, commands.BrowsTree, "ToolButton3", "ツリー探索", "ファイル/フォルダー ツリーを探索します",
               false);
    toolButton(bar, commands.TrnsGrid, "ToolButton4", "シート展開", "グリッドシートにデータ転送します",
               false);
    toolButton(bar, commands.TrnsBook, "ToolButton2", "展開データ転送",
               "スープレッドシートアプリに転送します", true);
    addSeparator(bar, 8);
    toolButton(bar, commands.P_Stop, "ToolButton5", "処理中止", QString(), false);
    addSeparator(bar, 8);
    toolButton(bar, commands.CloseSpreadSht, "ToolButton1", "Excel終了", QString(), true);
    cv->addWidget(bar);
    // The window takes ownership of the whole control bar and shows it where the menu bar goes.
    w.setMenuWidget(controlBar);
    return commands;
}

// Uses the commands that buildCommandMap returned. The popup is owned by the window.
void buildPopupMenu(QMainWindow& w, const MainActions& commands, const MainControls& c) {
    // The popup menu of the page control, the search list and the grid. Its Ctrl+R and Ctrl+T work
    // anywhere inside the page control; Ctrl+S is the command's own, for the whole window.
    QTabWidget* pages = c.PageControl2;
    auto* popup = new QMenu(&w);
    popup->setObjectName("PopupMenu1");
    auto* openWith = itemFor(commands.OpenWith, "規定のプログラムで開く", popup, "PopupOpenWith");
    openWith->setShortcut(QKeySequence("Ctrl+R"));
    auto* property = itemFor(commands.FPropertySet, "ファイルタイムスタンプ設定", popup, "PopupFPropertySet");
    property->setShortcut(QKeySequence("Ctrl+T"));
    // The items are also added to the page control, because an action's shortcut works only on a
    // widget that holds it, here with the page's children included.
    for (QAction* a : {openWith, property}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        pages->addAction(a);
    }
    popup->addAction(openWith);
    popup->addAction(property);
    popup->addSeparator();
    // The Ctrl+S after the tab is caption text only: the item sets no shortcut of its own, so it
    // does not clash with the command's window-wide one.
    popup->addAction(itemFor(commands.TreePathSet, "探索パス設定(&P)\tCtrl+S", popup, "PopupTreePathSet"));
    // showPopup links one widget's context-menu request to opening the shared popup at the
    // requested point.
    auto showPopup = [popup](QWidget* source) {
        QObject::connect(
            source, &QWidget::customContextMenuRequested, popup, [popup, source](const QPoint& at) {
                // Views report the point in their viewport's coordinates.
                auto* area = qobject_cast<QAbstractScrollArea*>(source);
                // For a scroll area, its viewport maps the point to global coordinates; any other
                // source maps the point itself.
                QWidget* origin = area && area != source->parentWidget() ? area->viewport() : source;
                popup->popup(origin->mapToGlobal(at));
            });
    };
    showPopup(pages);
    showPopup(c.JvListBox1);
    showPopup(c.JvStringGrid1);
}

} // namespace darvick::ui
