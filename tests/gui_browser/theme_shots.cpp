// Takes pictures of the browser, the About box, the help and a set of themed controls in every theme,
// for a person to check that everything stays readable. Run under a display (e.g. xvfb-run):
//   darvick_theme_shots OUTPUT_FOLDER [HOME_FOLDER_FOR_THE_BROWSER]

#include "about/about_box.h"
#include "about/help_window.h"
#include "browser/folder_browser.h"
#include "ui/fonts.h"
#include "ui/themes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

using namespace darvick;

namespace {

// QTest::qWait keeps processing events while it waits, so shown windows get laid out and painted
// before grab() copies them; 400 ms is the default, and the browser gets 800.
void settle(int ms = 400) {
    QTest::qWait(ms);
}

// The main window's themed controls, painted as the themes paint them.
QWidget* controlSample(int theme) {
    // The widget has no parent, so the caller owns it and must delete it; the layout and every
    // control added below become its children.
    auto* w = new QWidget;
    w->setFont(ui::uiFont(9));
    auto* g = new QGridLayout(w);
    auto* name = new QLineEdit(QString::fromUtf8("資料.xlsx"));
    auto* path = new QComboBox;
    path->setEditable(true);
    path->addItem("/home/user/資料.xlsx");
    auto* parent = new QLineEdit("/home/user");
    // Only the path combo is painted with locationFieldBackground(true), so each picture shows the
    // active field next to two inactive ones and any lack of contrast between them is visible.
    ui::paintControl(name, ui::ControlGroup::LocationField, theme, ui::locationFieldBackground(false), {});
    ui::paintControl(path, ui::ControlGroup::LocationField, theme, ui::locationFieldBackground(true), {});
    ui::paintControl(parent, ui::ControlGroup::LocationField, theme, ui::locationFieldBackground(false), {});
    g->addWidget(new QLabel(QString::fromUtf8("ファイル／フォルダー名：")), 0, 0);
    g->addWidget(name, 0, 1);
    g->addWidget(new QLabel(QString::fromUtf8("ファイル／フォルダーパス：")), 1, 0);
    g->addWidget(path, 1, 1);
    g->addWidget(new QLabel(QString::fromUtf8("親フォルダーパス：")), 2, 0);
    g->addWidget(parent, 2, 1);
    // Pass 0 builds the switched-on list and pass 1 the switched-off one, placed side by side in
    // columns 0 and 1 of rows 3 and 4, so both mask-list colourings appear in one shot.
    for (int i = 0; i < 2; ++i) {
        auto* list = new QListWidget;
        list->addItems({"*.xlsx", "*.docx", QString::fromUtf8("報告*")});
        const bool on = i == 0;
        ui::paintControl(list, ui::ControlGroup::MaskList, theme, ui::maskListBackground(on),
                         ui::maskListTextColour(on, theme));
        list->setFixedHeight(70);
        g->addWidget(new QLabel(on ? QString::fromUtf8("【探索対象リスト】(オン)")
                                   : QString::fromUtf8("【探索除外リスト】(オフ)")),
                     3, i);
        g->addWidget(list, 4, i);
    }
    auto* note = new QLabel(
        QString::fromUtf8("※フォルダーもワイルドカード文字で指定できます（Ⅰ文字：? / 複数文字：*）"));
    // The note gets an empty background and only a text colour from noteTextColour.
    ui::paintControl(note, ui::ControlGroup::Note, theme, {}, ui::noteTextColour(theme));
    g->addWidget(note, 5, 0, 1, 2);
    auto* grid = new QTableWidget(4, 5);
    ui::paintGrid(grid, theme);
    grid->setHorizontalHeaderLabels({"D/F", "1st", "2nd", "3rd", "4th"});
    // The 4 by 5 array matches QTableWidget(4, 5) above; the empty strings become empty cells.
    const char* rows[4][5] = {{"D", "/", "home", "", ""},
                              {"D", "", "", "user", ""},
                              {"F", "", "", "", "資料.xlsx"},
                              {"F", "", "", "", "報告書.docx"}};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 5; ++col)
            grid->setItem(r, col, new QTableWidgetItem(QString::fromUtf8(rows[r][col])));
    grid->setFixedHeight(150);
    g->addWidget(grid, 6, 0, 1, 2);
    w->resize(520, 420);
    return w;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without arguments the pictures go to the current directory and the browser starts at
    // "/usr/share".
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const std::string home = argc > 2 ? argv[2] : "/usr/share";
    // mkpath also creates missing parent folders, so the save() calls below have somewhere to
    // write.
    QDir().mkpath(out);
    // One set of four pictures per theme, each file name ending in the theme number, for example
    // about_2.png for theme 2.
    for (int theme = 0; theme < ui::kThemeCount; ++theme) {
        ui::applyStyle(theme);
        const QString n = QString::number(theme);

        // theme % 4 spreads ViewStyleNum over 0 to 3 across the themes, so theme 4 gets 0 and
        // different themes show different list view styles.
        browser::MemoryProfile profile;
        profile.writeString("Window02", "HomePath", home);
        profile.writeInt("Window02", "Width", 672);
        profile.writeInt("Window02", "Height", 464);
        profile.writeInt("sListView", "ViewStyleNum", theme % 4);
        profile.writeInt("sListView", "ColumnW1", 200);
        // QPointer becomes null if the window is deleted, so no stale pointer remains if closing
        // destroys it.
        QPointer<TFrm_LView> b = new TFrm_LView(&profile);
        b->show();
        settle(800);
        b->grab().save(out + "/browser_" + n + ".png");
        b->close();

        // The About box lives on the stack and is destroyed at the end of each pass.
        TAboutBox box(theme);
        box.show();
        settle();
        box.grab().save(out + "/about_" + n + ".png");
        box.close();

        QWidget* sample = controlSample(theme);
        sample->show();
        settle();
        sample->grab().save(out + "/controls_" + n + ".png");
        delete sample;

        // helpWindow() is called three times after showHelpIndex, so every call has to return the
        // window that showHelpIndex opened.
        about::showHelpIndex();
        settle();
        about::helpWindow()->grab().save(out + "/help_" + n + ".png");
        about::helpWindow()->close();
        delete about::helpWindow();
    }
    return 0;
}
