// The file commands inside the real main window: its actions, fields and message boxes.

#include "gui/window_fixture.h"

#include "explore/gui/path_list_model.h"
#include "explore/walk.h"
#include "fileops/time_stamp.h"
#include "gui_fakes.h"
#include "platform/dir_listing.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::child;
using darvick::test::ModalUser;
using darvick::test::WindowWorld;

namespace {

// The window with the search list holding the given paths, entry `selected` chosen on the search tab.
void showList(TFrmNomvar& w, const std::vector<std::string>& paths, int selected) {
    w.runState().search = SearchResult{};
    for (const auto& p : paths)
        w.runState().search.paths.append(p);
    w.searchListModel()->setList(&w.runState().search.paths);
    w.control<QTabWidget>("PageControl2")->setCurrentIndex(0);
    auto* list = w.control<QListView>("JvListBox1");
    list->setCurrentIndex(list->model()->index(selected, 0));
    for (const char* name : {"FPropertySet", "OpenWith", "TreePathSet"})
        w.action(name)->setEnabled(true);
}

} // namespace

TEST(FileOpsWiring, PopupCommandsWorkOnTheSearchTab) {
    WindowWorld world;
    auto w = world.open();
    std::string file = world.tree.file("data/photos/report.txt", "x");
    std::string gone = world.tree.path("data/gone.txt");
    showList(*w, {file, gone}, 0);

    world.replies = {ui::Reply::Yes};
    w->action("TreePathSet")->trigger();
    EXPECT_EQ(w->control<QComboBox>("ComboBox5")->currentText(), QString::fromStdString(file));
    EXPECT_EQ(w->control<QLineEdit>("Edit1")->text(), "report.txt");
    EXPECT_EQ(w->control<QLineEdit>("Edit3")->text(), QString::fromStdString(world.tree.path("data/photos")));

    ModalUser user([](TFrmFPrprty& d) {
        child<QCheckBox>(&d, "CheckBox2")->setChecked(true);
        child<QDateEdit>(&d, "DateTimePicker3")->setDate(QDate(2024, 4, 1));
        child<QTimeEdit>(&d, "DateTimePicker4")->setTime(QTime(9, 30, 0));
        child<QPushButton>(&d, "Button1")->click();
    });
    w->action("FPropertySet")->trigger();
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(attributes(file)->modified, localStamp(2024, 4, 1, 9, 30, 0));
    EXPECT_EQ(w->statusText(),
              QStringLiteral("タイムスタンプを変更しました -- ") + QString::fromStdString(file));

    // A vanished entry is reported instead of being handed to the desktop.
    showList(*w, {file, gone}, 1);
    world.messages.clear();
    w->action("OpenWith")->trigger();
    EXPECT_EQ(world.messages, QStringList{QStringLiteral("プログラムが起動できませんでした")});
}

TEST(FileOpsWiring, CopyStampOptionsExcludeEachOther) {
    WindowWorld world;
    auto w = world.open();
    auto* source = w->control<QCheckBox>("CheckBox10");
    auto* fixed = w->control<QCheckBox>("CheckBox11");
    source->setChecked(true);
    fixed->setChecked(true);
    EXPECT_FALSE(source->isChecked());
    source->setChecked(true);
    EXPECT_FALSE(fixed->isChecked());
    source->setChecked(false);
    EXPECT_FALSE(fixed->isChecked());
}
