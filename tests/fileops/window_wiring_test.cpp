// The file commands inside the real main window: its actions, fields and message boxes.

#include "gui/window_fixture.h"

#include "explore/gui/path_list_model.h"
#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "explore/walk.h"
#include "fileops/time_stamp.h"
#include "grid/gui/grid_commands.h"
#include "gui_fakes.h"
#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::child;
using darvick::test::ModalUser;
using darvick::test::WindowWorld;

namespace {

// The window with the search list holding the given paths, entry `selected` chosen on the search tab.
void showList(TFrmNomvar& w, const std::vector<std::string>& paths, int selected) {
    // Clears the previous result first, so the list holds exactly the given paths.
    w.runState().search = SearchResult{};
    for (const auto& p : paths)
        w.runState().search.paths.append(p);
    w.searchListModel()->setList(&w.runState().search.paths);
    // Index 0 is the search tab, where the popup commands use the list's current entry.
    w.controls().PageControl2->setCurrentIndex(0);
    auto* list = w.controls().JvListBox1;
    list->setCurrentIndex(list->model()->index(selected, 0));
    // A disabled QAction ignores trigger(), so the three commands are enabled before the test
    // fires them.
    for (const char* name : {"FPropertySet", "OpenWith", "TreePathSet"})
        test::namedCommand(w, name)->setEnabled(true);
}

// A destination outside the window's world.
struct TempTreeFolder {
    // Its own TempTree, so the destination lies outside world.tree.
    test::TempTree tree;
};

} // namespace

TEST(FileOpsWiring, PopupCommandsWorkOnTheSearchTab) {
    WindowWorld world;
    auto w = world.open();
    std::string file = world.tree.file("data/photos/report.txt", "x");
    std::string gone = world.tree.path("data/gone.txt");
    showList(*w, {file, gone}, 0);

    // The Yes reply answers the question TreePathSet asks before it fills the location fields.
    world.replies = {ui::Reply::Yes};
    w->actions().TreePathSet->trigger();
    EXPECT_EQ(w->controls().ComboBox5->currentText(), QString::fromStdString(file));
    EXPECT_EQ(w->controls().Edit1->text(), "report.txt");
    EXPECT_EQ(w->controls().Edit3->text(), QString::fromStdString(world.tree.path("data/photos")));

    // Drives the property dialog once it opens: turns on CheckBox2, picks a date and time, then
    // presses Button1.
    ModalUser user([](TFrmFPrprty& d) {
        child<QCheckBox>(&d, "CheckBox2")->setChecked(true);
        child<QDateEdit>(&d, "DateTimePicker3")->setDate(QDate(2024, 4, 1));
        child<QTimeEdit>(&d, "DateTimePicker4")->setTime(QTime(9, 30, 0));
        child<QPushButton>(&d, "Button1")->click();
    });
    w->actions().FPropertySet->trigger();
    EXPECT_EQ(user.shown, 1);
    // The picked date and time become the file's modification time.
    EXPECT_EQ(attributes(file)->modified, localStamp(2024, 4, 1, 9, 30, 0));
    EXPECT_EQ(w->statusText(),
              QStringLiteral("タイムスタンプを変更しました -- ") + QString::fromStdString(file));

    // A vanished entry is reported instead of being handed to the desktop.
    showList(*w, {file, gone}, 1);
    world.messages.clear();
    w->actions().OpenWith->trigger();
    EXPECT_EQ(world.messages, QStringList{QStringLiteral("プログラムが起動できませんでした")});
}

// Checking one copy stamp box unchecks the other; unchecking the source box leaves the fixed box
// unchecked.
TEST(FileOpsWiring, CopyStampOptionsExcludeEachOther) {
    WindowWorld world;
    auto w = world.open();
    auto* source = w->controls().CheckBox10;
    auto* fixed = w->controls().CheckBox11;
    source->setChecked(true);
    fixed->setChecked(true);
    EXPECT_FALSE(source->isChecked());
    source->setChecked(true);
    EXPECT_FALSE(fixed->isChecked());
    source->setChecked(false);
    EXPECT_FALSE(fixed->isChecked());
}

namespace {

// Answers every modal folder picker that opens while it lives with folder.
class FolderPickerUser {
public:
    // Polls every 5 ms for an active modal QFileDialog; the timer runs for the object's whole
    // life, so each picker opened meanwhile is answered, and it stops when the object is
    // destroyed.
    explicit FolderPickerUser(const std::string& folder) {
        QObject::connect(&timer_, &QTimer::timeout, [this, folder] {
            // Any other modal widget, such as a message box, is ignored here.
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ++shown;
                title = d->windowTitle();
                // Sets both the directory and the selected file, so the dialog returns this
                // folder.
                d->setDirectory(QString::fromStdString(folder));
                d->selectFile(QString::fromStdString(folder));
                static_cast<QDialog*>(d)->accept();
            }
        });
        timer_.start(5);
    }
    int shown = 0;
    QString title;

private:
    QTimer timer_;
};

} // namespace

TEST(FileOpsWiring, LevelCopyAndTimeStampBatchOnTheGridTab) {
    WindowWorld world;
    // 3000 bytes appear in the question as 2KB, since 3000 / 1024 is 2 in whole numbers.
    world.tree.file("t/docs/a.txt", std::string(3000, 'a'));
    world.tree.file("t/docs/b.txt", "b");
    std::string root = world.tree.path("t");
    auto w = world.open();
    w->show();
    w->controls().ComboBox5->setEditText(QString::fromStdString(root));
    w->searchConditions()->splitLocation(QString::fromStdString(root));
    // CheckBox9 turns level copy on for the walk; CheckBox10 asks for the source's times on the
    // copies, checked at b.txt below.
    w->controls().CheckBox9->setChecked(true);
    w->controls().CheckBox10->setChecked(true);
    auto* commands = w->findChild<gridgui::GridCommands*>("GridCommands");
    ASSERT_NE(commands, nullptr);
    QSignalSpy walked(w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
    w->actions().BrowsTree->trigger();
    // The count check covers a signal emitted before the wait; otherwise it waits up to ten
    // seconds.
    ASSERT_TRUE(walked.count() > 0 || walked.wait(10000));
    ASSERT_TRUE(w->runState().lyCpyFlg);
    QSignalSpy expanded(commands, &gridgui::GridCommands::expansionFinished);
    w->actions().TrnsGrid->trigger();
    ASSERT_TRUE(expanded.count() > 0 || expanded.wait(10000));
    auto* grid = w->controls().JvStringGrid1;
    // The last column holds the file names of the deepest level.
    const int fileColumn = grid->model()->columnCount() - 1;
    ASSERT_EQ(grid->model()->index(0, fileColumn).data().toString(), "a.txt");

    // Level copy of the file column into a folder outside the tree.
    TempTreeFolder dest;
    world.messages.clear();
    world.replies = {ui::Reply::Yes};
    {
        // Scoped, so its timer stops before the later modal dialogs open.
        FolderPickerUser picker(dest.tree.path());
        // Emitting the header's signal acts as a click on that column's header.
        emit grid->horizontalHeader()->sectionClicked(fileColumn);
        EXPECT_EQ(picker.shown, 1);
        EXPECT_EQ(picker.title, QStringLiteral("【コピー先のフォルダーを選択します】"));
    }
    ASSERT_EQ(world.messages.size(), 1);
    EXPECT_EQ(world.messages[0], QStringLiteral("2KBの選択カラムデータを\n別のストレージにコピーしますか?"));
    EXPECT_EQ(test::readFile(dest.tree.path("docs/a.txt")), std::string(3000, 'a'));
    EXPECT_EQ(attributes(dest.tree.path("docs/b.txt"))->modified,
              attributes(world.tree.path("t/docs/b.txt"))->modified);
    EXPECT_EQ(w->statusText(), QStringLiteral("選択階層のデータをコピーしました"));
    // The chosen folder, with a trailing separator, becomes the next starting folder.
    EXPECT_EQ(w->runState().dstPath, QString::fromStdString(dest.tree.path()) + "/");
    EXPECT_FALSE(w->runState().selCpyFlg);

    // Both file rows selected in their own column: one dialog, then the batch for the second.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(0, fileColumn),
                                            QItemSelectionModel::NoUpdate);
    // The current index is set without changing the selection, then both rows of the file column
    // are selected, so the command sees two files with row 0 current.
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, fileColumn), grid->model()->index(1, fileColumn)),
        QItemSelectionModel::ClearAndSelect);
    // Index 1 is the grid tab, where FPropertySet works on the grid's selection.
    w->controls().PageControl2->setCurrentIndex(1);
    w->actions().FPropertySet->setEnabled(true);
    ModalUser user([](TFrmFPrprty& d) {
        child<QCheckBox>(&d, "CheckBox2")->setChecked(true);
        child<QDateEdit>(&d, "DateTimePicker3")->setDate(QDate(2022, 2, 2));
        child<QTimeEdit>(&d, "DateTimePicker4")->setTime(QTime(22, 2, 2));
        child<QPushButton>(&d, "Button1")->click();
    });
    // The three-button question is the dialog's own box; it is answered here with Yes.
    QTimer yes;
    // Clicks Yes on any modal message box that appears while the dialog runs.
    QObject::connect(&yes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    yes.start(5);
    // The dialog opens once, for the first file; the second file gets the same request through the
    // batch, so both end with the same time.
    w->actions().FPropertySet->trigger();
    EXPECT_EQ(user.shown, 1);
    for (const char* rel : {"t/docs/a.txt", "t/docs/b.txt"})
        EXPECT_EQ(attributes(world.tree.path(rel))->modified, localStamp(2022, 2, 2, 22, 2, 2)) << rel;
}

namespace {

// Sets the location fields as the user or the folder browser leaves them.
void setLocation(TFrmNomvar& w, const std::string& path, const std::string& parent) {
    w.controls().ComboBox5->setEditText(QString::fromStdString(path));
    // Edit1 gets only the last component of the path, as the browser leaves it.
    w.controls().Edit1->setText(QString::fromStdString(std::string(paths::lastComponent(path))));
    w.controls().Edit3->setText(QString::fromStdString(parent));
}

// Walks from the location fields with level copy on and expands the list; false when either did not end.
bool walkAndExpand(TFrmNomvar& w) {
    // Turns level copy on, which the copy from a header click requires.
    w.controls().CheckBox9->setChecked(true);
    auto* commands = w.findChild<gridgui::GridCommands*>("GridCommands");
    QSignalSpy walked(w.treeWalk(), &ui::TreeWalkCommand::walkFinished);
    w.actions().BrowsTree->trigger();
    // Returns false when the walk doesn't finish within ten seconds.
    if (walked.count() == 0 && !walked.wait(10000))
        return false;
    QSignalSpy expanded(commands, &gridgui::GridCommands::expansionFinished);
    w.actions().TrnsGrid->trigger();
    return expanded.count() > 0 || expanded.wait(10000);
}

} // namespace

// The copy follows the walk that made the list: a wildcard or file root names the folder it was found
// in, and fields edited after the walk change nothing. A copy that made nothing never says it copied.
TEST(FileOpsWiring, LevelCopyDecidesFromTheWalkThatMadeTheList) {
    struct Case {
        const char* what;
        std::string path, parent; // the fields for the walk
        std::string laterPath;    // the fields afterwards (empty: left alone)
        std::vector<std::string> copied;
    };
    WindowWorld world;
    world.tree.file("t/docs/a.txt", "a");
    world.tree.file("t/docs/b.log", "b");
    world.tree.folder("elsewhere/x");
    const std::string docs = world.tree.path("t/docs");
    // A wildcard root copies only matching files and a file root only that file; the rewritten
    // case still copies the whole walked tree.
    const Case cases[] = {
        {"wildcard root", docs + "/*.txt", docs, "", {"a.txt"}},
        {"file root", docs + "/b.log", docs, "", {"b.log"}},
        {"fields rewritten after the walk",
         world.tree.path("t"),
         world.tree.path(),
         world.tree.path("elsewhere/x"),
         {"docs/a.txt", "docs/b.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = world.open();
        w->show();
        setLocation(*w, c.path, c.parent);
        ASSERT_TRUE(walkAndExpand(*w));
        // Fields rewritten after the walk must not change what is copied.
        if (!c.laterPath.empty())
            setLocation(*w, c.laterPath, paths::parentField(c.laterPath));
        auto* grid = w->controls().JvStringGrid1;
        const int fileColumn = grid->model()->columnCount() - 1;

        TempTreeFolder dest;
        world.messages.clear();
        world.replies = {ui::Reply::Yes};
        {
            FolderPickerUser picker(dest.tree.path());
            emit grid->horizontalHeader()->sectionClicked(fileColumn);
        }
        std::vector<std::string> found;
        // Collects every regular file under the destination as a relative path, sorted so the
        // comparison doesn't depend on the walk's order.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dest.tree.path()))
            if (e.is_regular_file())
                found.push_back(std::filesystem::relative(e.path(), dest.tree.path()).string());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.copied);
        EXPECT_EQ(w->statusText(), QStringLiteral("選択階層のデータをコピーしました"));
    }

    // A destination inside the walked folder is asked about although the fields now name another one.
    auto w = world.open();
    w->show();
    setLocation(*w, world.tree.path("t"), world.tree.path());
    ASSERT_TRUE(walkAndExpand(*w));
    // The fields now name another folder, but the walk that made the list was over t.
    setLocation(*w, world.tree.path("elsewhere/x"), world.tree.path("elsewhere"));
    auto* grid = w->controls().JvStringGrid1;
    world.messages.clear();
    // Yes to the copy question, then No to the question about a destination inside the walked
    // folder.
    world.replies = {ui::Reply::Yes, ui::Reply::No};
    {
        // t/out lies inside the walked folder, although the fields name elsewhere/x.
        FolderPickerUser picker(world.tree.folder("t/out"));
        emit grid->horizontalHeader()->sectionClicked(grid->model()->columnCount() - 1);
    }
    ASSERT_EQ(world.messages.size(), 2);
    EXPECT_EQ(world.messages[1],
              QStringLiteral("探索フォルダ位置にコピー先も設定されています\nこのまま処理を続けますか？"));
    // Answering No leaves t/out empty.
    EXPECT_TRUE(std::filesystem::is_empty(world.tree.path("t/out")));
}
