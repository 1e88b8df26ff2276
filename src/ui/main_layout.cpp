/*
 * Builds the main window's widget tree in code: a central panel holding a tab widget with two
 * pages. Each page is split vertically between a list or grid area above and a ClipPanel of
 * conditions below. Small helpers make each recurring piece, and named() gives the widgets the
 * object names that MainControls::bind later looks up. Three free functions turn a screen's dpi
 * into a scale unit and into icon sizes.
 */
#include "ui/main_layout.h"

#include "ui/clip_panel.h"
#include "ui/extra_columns_chooser.h"
#include "ui/fonts.h"
#include "ui/radio_group.h"
#include "ui/themes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace darvick::ui {
namespace {

// Sets the object name and hands back the same pointer with its own type, so a widget can be made,
// named and used in one expression.
template <class T> T* named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Makes a bold 10-point caption; the object name is optional and is set only when one is given.
QLabel* heading(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setFont(uiFont(10, true));
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Unlike a heading, a note always gets a name, and its text color is fixed through the palette's
// WindowText role.
QLabel* note(const QString& text, int pointSize, QWidget* parent, const char* name) {
    auto* l = named(new QLabel(text, parent), name);
    l->setFont(uiFont(pointSize));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xCC));
    l->setPalette(pal);
    return l;
}

// Made hidden and placed in no layout; it is a direct child of the panel with a fixed 22 by 22
// size.
QToolButton* panelButton(QWidget* parent, const char* name, const char* icon) {
    auto* b = named(new QToolButton(parent), name);
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    b->setAutoRaise(true);
    b->setFixedSize(22, 22);
    b->hide();
    return b;
}

// A read-only, right-aligned number field that takes no focus, so tabbing skips it.
QLineEdit* countField(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(110);
    return e;
}

// One mask list block: switch, entry field with its add button, the list, and the four buttons.
QWidget* maskBlock(QWidget* parent, const char* check, const QString& caption, const char* edit,
                   const char* add, const char* list, const char* del, const char* up, const char* down,
                   const char* clear) {
    // The grid has three rows: the switch across both columns, then the entry field beside its add
    // button, then the list beside a column of buttons.
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    auto* cb = named(new QCheckBox(caption, box), check);
    cb->setFont(uiFont(9, true));
    grid->addWidget(cb, 0, 0, 1, 2);
    auto* e = named(new QLineEdit(box), edit);
    e->setFixedWidth(118);
    grid->addWidget(e, 1, 0);
    auto* addButton = named(new QPushButton("追加", box), add);
    grid->addWidget(addButton, 1, 1);
    auto* lb = named(new QListWidget(box), list);
    lb->setSelectionMode(QAbstractItemView::SingleSelection);
    lb->setFixedSize(118, 160);
    lb->setAutoFillBackground(true);
    grid->addWidget(lb, 2, 0, Qt::AlignTop);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(3);
    // Delete, up and down are made in that order, top to bottom, and all start disabled; of the
    // block's buttons, only the clear button starts enabled.
    for (auto [name, text] : {std::pair{del, "削除"}, std::pair{up, "上へ"}, std::pair{down, "下へ"}}) {
        auto* b = named(new QPushButton(QString::fromUtf8(text), box), name);
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    auto* clearButton = named(new QPushButton("全クリア", box), clear);
    clearButton->setFont(uiFont(8));
    buttons->addWidget(clearButton);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 1);
    addButton->setEnabled(false);
    // Runs last so that it catches every button of the block, add and clear included, and gives
    // them all one width.
    for (auto* b : box->findChildren<QPushButton*>())
        b->setFixedWidth(64);
    return box;
}

QWidget* searchListArea(QWidget* parent) {
    auto* panel3 = named(new QWidget(parent), "Panel3");
    // Keeps at least 30 pixels for the list area, which the splitter cannot collapse.
    panel3->setMinimumHeight(30);
    auto* v = new QVBoxLayout(panel3);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(heading("【探索リスト】", panel3));
    top->addStretch();
    top->addWidget(countField(panel3, "Edit4"));
    v->addLayout(top);
    auto* list = named(new QListView(panel3), "JvListBox1");
    // Every line has the same height, so a million lines lay out without measuring each one.
    list->setUniformItemSizes(true);
    // No tab stop, but a click gives it the keys (arrows, Enter, Ctrl+C).
    list->setFocusPolicy(Qt::ClickFocus);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lines are never edited in place, and a right click emits customContextMenuRequested instead
    // of showing a default menu.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // All rows at once: uniform rows cost one position each, and a list that grows during a walk would
    // otherwise restart its batches at every addition and show nothing until the walk ends.
    list->setLayoutMode(QListView::SinglePass);
    v->addWidget(list, 1);
    return panel3;
}

QWidget* searchConditionsArea(QWidget* parent) {
    // The conditions are built in a content widget that has no parent, which setContent then hands
    // to the panel.
    auto* panel10 = named(new ClipPanel(parent), "Panel10");
    auto* content = new QWidget;
    auto* h = new QHBoxLayout(content);
    h->setContentsMargins(4, 4, 30, 4);
    h->setSpacing(12);

    auto* panel1 = named(new QWidget(content), "Panel1");
    // Fixed at 300 pixels, so extra width goes to the mask lists on the right, which are added
    // with stretch 1.
    panel1->setFixedWidth(300);
    auto* v = new QVBoxLayout(panel1);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(heading("【探索位置・フォルダ】", panel1));
    v->addWidget(named(new QLabel("ファイル／フォルダー名：", panel1), "Label1"));
    v->addWidget(named(new QLineEdit(panel1), "Edit1"));
    auto* rb1 = named(new QRadioButton("ファイル／フォルダーパス：", panel1), "RadioButton1");
    // RadioButton1 and RadioButton2 share panel1 as their parent, so Qt keeps them mutually
    // exclusive; the first starts chosen.
    rb1->setChecked(true);
    v->addWidget(rb1);
    auto* combo = named(new QComboBox(panel1), "ComboBox5");
    combo->setEditable(true);
    // The path box is editable, but pressing Enter does not add the typed text to its items.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(20);
    v->addWidget(combo);
    v->addWidget(named(new QRadioButton("親フォルダーパス：", panel1), "RadioButton2"));
    v->addWidget(named(new QLineEdit(panel1), "Edit3"));
    v->addSpacing(4);
    auto* group =
        named(new RadioGroup("探索 条件", {"ファイル", "フォルダー", "ファイル／フォルダー"}, 2, panel1),
              "RadioGroup1");
    group->setItemIndex(0);
    v->addWidget(group);
    v->addStretch();
    h->addWidget(panel1, 0, Qt::AlignTop);

    auto* right = new QWidget(content);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(4);
    auto* lists = new QHBoxLayout;
    lists->setSpacing(16);
    lists->addWidget(maskBlock(right, "CheckBox1", "【探索対象リスト】", "Edit6", "Button1", "ListBox1",
                               "Button2", "Button3", "Button4", "Button5"));
    lists->addWidget(maskBlock(right, "CheckBox2", "【探索除外リスト】", "Edit7", "Button6", "ListBox2",
                               "Button7", "Button8", "Button9", "Button10"));
    lists->addStretch();
    rv->addLayout(lists);
    auto* label6 =
        note("※フォルダーもワイルドカード文字で指定できます（Ⅰ文字：? / 複数文字：*）", 8, right, "Label6");
    label6->setWordWrap(true);
    rv->addWidget(label6);
    rv->addStretch();
    h->addWidget(right, 1, Qt::AlignTop);

    panel10->setContent(content);
    // Each conditions panel gets a collapse button and an expand button, both hidden at first.
    panelButton(panel10, "SpeedButton1d", ":/icons/collapse.svg");
    panelButton(panel10, "SpeedButton1u", ":/icons/expand.svg");
    return panel10;
}

QWidget* gridArea(QWidget* parent) {
    auto* panel15 = named(new QWidget(parent), "Panel15");
    panel15->setMinimumHeight(30);
    auto* v = new QVBoxLayout(panel15);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(heading("【展開データ】", panel15));
    top->addStretch();
    top->addWidget(countField(panel15, "Edit5"));
    v->addLayout(top);
    auto* grid = named(new QTableView(panel15), "JvStringGrid1");
    // Rows are 18 pixels high and neither header is shown, so the grid shows cells only.
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->hide();
    // Contiguous selection keeps the selection a single rectangle, so the block that
    // selectedCellsText copies holds only selected cells.
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid starts disabled.
    grid->setEnabled(false);
    v->addWidget(grid, 1);
    return panel15;
}

// index picks the starting item: with index 1, ComboBox2 starts on "B" and ComboBox1 starts on
// "2nd".
QComboBox* itemCombo(QWidget* parent, const char* name, const QStringList& items, int index) {
    auto* c = named(new QComboBox(parent), name);
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
}

QWidget* expansionOptionsArea(QWidget* parent) {
    auto* panel16 = named(new ClipPanel(parent), "Panel16");
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(4, 4, 30, 4);
    outer->setSpacing(4);
    auto* h = new QHBoxLayout;
    h->setSpacing(16);

    auto* left = new QWidget(content);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(3);
    lv->addWidget(heading("【展開条件】", left));
    auto* layout = named(
        new RadioGroup("展開 条件",
                       {"全てのデータを展開", "ツリー展開(重複をブランク)", "ツリー展開(枝を表示)"}, 1, left),
        "RadioGroup2");
    layout->setItemIndex(0);
    lv->addWidget(layout);
    lv->addWidget(named(new QCheckBox("階層ごとにコピー処理をおこなう", left), "CheckBox9"));
    lv->addWidget(named(new QCheckBox("コピー後ファイルのタイムスタンプを合わせる", left), "CheckBox10"));
    lv->addWidget(named(new QCheckBox("コピー後ファイルのタイムスタンプ：", left), "CheckBox11"));
    auto* stamp = new QHBoxLayout;
    stamp->addSpacing(20);
    // The stamp's date and time are two separate widgets, indented 20 pixels under their switch.
    auto* date = named(new QDateEdit(left), "DateTimePicker1");
    date->setDisplayFormat("yyyy/MM/dd");
    date->setCalendarPopup(true);
    stamp->addWidget(date);
    auto* time = named(new QTimeEdit(left), "DateTimePicker2");
    time->setDisplayFormat("H:mm:ss");
    stamp->addWidget(time);
    stamp->addStretch();
    lv->addLayout(stamp);
    lv->addStretch();
    h->addWidget(left, 0, Qt::AlignTop);

    auto* right = new QWidget(content);
    auto* g = new QGridLayout(right);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(3);
    // Column 0 of this grid holds the captions, while columns 1 and 2 hold the column and row
    // pickers; the pickers' headings sit in row 1, above the pickers in row 2.
    g->addWidget(heading("【Excel転送条件】", right, "Label11"), 0, 0, 1, 4);
    g->addWidget(named(new QLabel("表出力位置：", right), "Label7"), 2, 0);
    g->addWidget(named(new QLabel("【列】", right), "Label8"), 1, 1);
    g->addWidget(itemCombo(right, "ComboBox2", {"A", "B", "C", "D", "E", "F", "G"}, 1), 2, 1);
    g->addWidget(named(new QLabel("【行】", right), "Label9"), 1, 2);
    g->addWidget(itemCombo(right, "ComboBox3", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 1), 2, 2);
    auto* title = named(new QCheckBox("表タイトル出力位置 \u3000\u3000【行】", right), "CheckBox8");
    // A dynamic property that can be read by name; CheckBox7 carries the same text.
    title->setProperty("hint", "相対パス：探索フォルダーを基準にします");
    g->addWidget(title, 3, 0, 1, 2);
    g->addWidget(itemCombo(right, "ComboBox4", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 1), 3, 2);
    // CheckBox5 and CheckBox6 are the only boxes in this area that start ticked.
    auto* dateLine = named(new QCheckBox("出力日記入(最終行)", right), "CheckBox5");
    dateLine->setChecked(true);
    g->addWidget(dateLine, 4, 0, 1, 2);
    auto* state = named(new QCheckBox("転送状況表示", right), "CheckBox6");
    state->setChecked(true);
    g->addWidget(state, 4, 2, 1, 2);
    g->addWidget(named(new QCheckBox("分割シート出力", right), "CheckBox3"), 5, 0, 1, 2);
    g->addWidget(named(new QLabel("分割位置：", right), "Label10"), 5, 2, Qt::AlignRight);
    auto* split = itemCombo(right, "ComboBox1", {"1st", "2nd", "3rd", "4th", "5th ", "6th", "7th"}, 1);
    g->addWidget(split, 5, 3);
    auto* addPos = named(new QPushButton("位置追加", right), "Button11");
    // Hidden from the start, though it still keeps its grid cell at column 4.
    addPos->hide();
    g->addWidget(addPos, 5, 4);
    g->addWidget(named(new QCheckBox("ハイパーリンク処理", right), "CheckBox4"), 6, 0, 1, 2);
    auto* scope =
        named(new RadioGroup(QString(), {"展開シート", "分割シート", "すべて"}, 3, right), "RadioGroup3");
    scope->setItemIndex(0);
    g->addWidget(scope, 7, 0, 1, 4);
    auto* relative = named(new QCheckBox("相対パスリンク", right), "CheckBox7");
    relative->setProperty("hint", "相対パス：探索フォルダーを基準にします");
    g->addWidget(relative, 8, 0, 1, 2);
    g->addWidget(named(new QCheckBox("探索フォルダ/リンク表示", right), "CheckBox12"), 8, 2, 1, 2);
    // Workbook extras, all off by default.
    auto* extrasRow = new QHBoxLayout;
    extrasRow->setContentsMargins(0, 0, 0, 0);
    extrasRow->addWidget(named(new QCheckBox("アウトライン", right), "CheckBoxOutline"));
    extrasRow->addWidget(named(new QCheckBox("見出しを固定", right), "CheckBoxFreeze"));
    extrasRow->addWidget(named(new QCheckBox("フィルター", right), "CheckBoxFilter"));
    extrasRow->addStretch();
    g->addLayout(extrasRow, 9, 0, 1, 5);
    g->addWidget(named(new ExtraColumnsChooser(right), "ExtraColumns"), 10, 0, 1, 5);
    // Row 11 is empty and takes all extra height, which keeps rows 0 to 10 packed at the top.
    g->setRowStretch(11, 1);
    h->addWidget(right, 0, Qt::AlignTop);
    h->addStretch();
    outer->addLayout(h);
    // An empty, hidden note placed under the grid.
    auto* label12 = note(QString(), 9, content, "Label12");
    label12->hide();
    outer->addWidget(label12);
    outer->addStretch();

    panel16->setContent(content);
    panelButton(panel16, "SpeedButton2d", ":/icons/collapse.svg");
    panelButton(panel16, "SpeedButton2u", ":/icons/expand.svg");
    return panel16;
}

// The top part keeps its size when the window grows and the bottom part takes the change; neither
// part can be dragged down to nothing.
QSplitter* splitter(QWidget* parent, const char* name, QWidget* top, QWidget* bottom) {
    auto* s = named(new QSplitter(Qt::Vertical, parent), name);
    s->setHandleWidth(5);
    s->setChildrenCollapsible(false);
    s->addWidget(top);
    s->addWidget(bottom);
    s->setStretchFactor(0, 0);
    s->setStretchFactor(1, 1);
    return s;
}

} // namespace

// One scale step per 96 dpi, rounded: 96 gives 1, 144 (1.5) gives 2, and 336 (3.5) gives 4.
int scaleUnitFor(int cDpi) {
    // Round half to even, as 240 dpi gives 2.
    return static_cast<int>(std::nearbyint(cDpi / 96.0));
}

int toolbarImageSize(int cDpi) {
    // Three bands: up to 120 dpi gives 24, 144 gives 32, and 192 or more gives 48.
    return cDpi <= 120 ? 24 : cDpi < 192 ? 32 : 48;
}

int panelButtonImageSize(int cDpi) {
    // Two bands: up to 120 dpi gives 16, and anything higher gives 32.
    return cDpi <= 120 ? 16 : 32;
}

void buildMainLayout(QMainWindow& w) {
    // Panel2, with a 2-pixel margin, becomes the window's central widget and holds only the tab
    // widget.
    auto* panel2 = named(new QWidget(&w), "Panel2");
    auto* pv = new QVBoxLayout(panel2);
    pv->setContentsMargins(2, 2, 2, 2);
    auto* pages = named(new QTabWidget(panel2), "PageControl2");
    // The tab bar takes no focus and asks for a custom context menu.
    pages->setFocusPolicy(Qt::NoFocus);
    pages->setContextMenuPolicy(Qt::CustomContextMenu);
    pv->addWidget(pages);

    // Each page is made without a parent, and addTab gives it to the tab widget; the order of the
    // addTab calls sets the tab index, with search browse first and the grid second.
    auto* tab1 = named(new QWidget, "TabSheet1");
    auto* t1 = new QVBoxLayout(tab1);
    t1->setContentsMargins(0, 0, 0, 0);
    // searchListArea goes above searchConditionsArea, so the list gets the fixed share and the
    // conditions get the stretch.
    t1->addWidget(splitter(tab1, "Splitter1", searchListArea(tab1), searchConditionsArea(tab1)));
    pages->addTab(tab1, "探索ブラウズ");

    auto* tab2 = named(new QWidget, "TabSheet2");
    auto* t2 = new QVBoxLayout(tab2);
    t2->setContentsMargins(0, 0, 0, 0);
    t2->addWidget(splitter(tab2, "Splitter4", gridArea(tab2), expansionOptionsArea(tab2)));
    pages->addTab(tab2, "シート展開(グリッド)");
    w.setCentralWidget(panel2);
}

} // namespace darvick::ui
