// The spreadsheet transfer in the real main window: walk, expansion, TrnsBook with split sheets, title,
// date line and relative links into an .xlsx workbook chosen in the save dialog, read back by openpyxl.

#include "gui/window_fixture.h"
#include "support/xlsx_dump.h"

#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "grid/gui/grid_commands.h"
#include "settings/ini_file.h"
#include "transfer/gui/transfer_commands.h"
#include "ui/desktop_open.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace darvick;
using darvick::test::WindowWorld;

namespace {

// A window that has walked and expanded world's "t" tree in the all-data layout.
struct ExpandedWindow {
    // prepare sets the window's options before the walk: the links are made by the expansion.
    explicit ExpandedWindow(WindowWorld& world, int extraFiles = 0,
                            const std::function<void(TFrmNomvar&)>& prepare = {}) {
        for (int i = 0; i < extraFiles; ++i)
            world.tree.file("t/b/many/f" + std::to_string(i) + ".txt", "");
        world.tree.file("t/a/x.txt", "1");
        world.tree.file("t/a/y.txt", "22");
        world.tree.file("t/b/c/d.txt", "333");
        root = world.tree.path("t");
        w = world.open();
        w->show();
        if (prepare)
            prepare(*w);
        w->controls().ComboBox5->setEditText(QString::fromStdString(root));
        w->searchConditions()->splitLocation(QString::fromStdString(root));
        QSignalSpy walked(w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
        w->actions().BrowsTree->trigger();
        EXPECT_TRUE(walked.count() > 0 || walked.wait(10000));
        auto* grid = w->findChild<gridgui::GridCommands*>("GridCommands");
        w->controls().RadioGroup2->setItemIndex(0);
        QSignalSpy expanded(grid, &gridgui::GridCommands::expansionFinished);
        w->actions().TrnsGrid->trigger();
        EXPECT_TRUE(expanded.count() > 0 || expanded.wait(10000));
        commands = w->findChild<transfergui::TransferCommands*>("TransferCommands");
        // The grid column of the level that holds "a" and "b": split there.
        auto* model = w->controls().JvStringGrid1->model();
        for (int c = 2; c < model->columnCount(); ++c)
            if (model->index(0, c).data().toString() == "a")
                splitColumn = c;
    }
    // afterStart runs once TrnsBook has handed the transfer to its worker.
    int run(const std::function<void()>& afterStart = {}) {
        QSignalSpy finished(commands, &transfergui::TransferCommands::transferFinished);
        w->actions().TrnsBook->trigger();
        if (afterStart)
            afterStart();
        EXPECT_TRUE(finished.count() > 0 || finished.wait(30000));
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }

    std::string root;
    std::unique_ptr<TFrmNomvar> w;
    transfergui::TransferCommands* commands = nullptr;
    int splitColumn = -1;
};

} // namespace

TEST(TransferInWindow, SplitSheetsWithTitleDateLineAndRelativeLinks) {
    WindowWorld world;
    ExpandedWindow e(world, 0, [](TFrmNomvar& w) {
        w.actions().MSExcel->trigger();
        w.controls().ComboBox3->setCurrentIndex(2);
        w.controls().CheckBox8->setChecked(true);
        w.controls().ComboBox4->setCurrentIndex(0);
        w.controls().CheckBox5->setChecked(true);
        w.controls().CheckBox4->setChecked(true);
        w.controls().RadioGroup3->setItemIndex(2);
        w.controls().CheckBox12->setChecked(false);
        w.controls().CheckBox7->setEnabled(true);
        w.controls().CheckBox7->setChecked(true);
    });
    TFrmNomvar& w = *e.w;
    ASSERT_GE(e.splitColumn, 2);
    ASSERT_TRUE(w.actions().TrnsBook->isEnabled());
    ASSERT_EQ(w.runState().prgNum, 1);
    w.controls().CheckBox3->setChecked(true);
    w.controls().ComboBox1->setCurrentIndex(e.splitColumn - 2);
    // The note tells where the workbook must be saved for the relative links to resolve.
    w.controls().CheckBox7->click();
    w.controls().CheckBox7->click();
    ASSERT_TRUE(w.controls().CheckBox7->isChecked());
    EXPECT_FALSE(w.controls().Label12->text().isEmpty());

    std::string book = world.tree.path("inventory.xlsx");
    world.saveAs = QString::fromStdString(book);
    EXPECT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed))
        << world.messages.join("|").toStdString();
    EXPECT_EQ(w.statusText(), "展開データの転送が完了しました");
    EXPECT_TRUE(w.actions().CloseSpreadSht->isEnabled());
    EXPECT_TRUE(w.actions().TrnsGrid->isEnabled());
    EXPECT_FALSE(w.actions().P_Stop->isEnabled());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.controls().Panel10->isEnabled());
    ASSERT_EQ(world.opened, QStringList{QString::fromStdString(book)});

    std::string dump = darvick::test::xlsxDump(book);
    // The expanded sheet first, then one sheet per folder of the split level.
    std::string sheetsLine = dump.substr(0, dump.find('\n'));
    EXPECT_NE(sheetsLine.find("| a"), std::string::npos) << sheetsLine;
    EXPECT_NE(sheetsLine.find("| b"), std::string::npos) << sheetsLine;
    // Relative links resolve against the folder that holds the search root, where the workbook lies.
    EXPECT_NE(dump.find("link=./t/a/x.txt"), std::string::npos) << dump;
    EXPECT_NE(dump.find("link=./t/b/c/d.txt"), std::string::npos) << dump;
    EXPECT_NE(dump.find("B1 s '" + e.root + "'"), std::string::npos) << "title in row 1\n" << dump;
    EXPECT_NE(dump.find("B3 s 's/n'"), std::string::npos) << "table from B3\n" << dump;
    EXPECT_NE(dump.find("作成日："), std::string::npos) << "date line\n" << dump;

    // CloseSpreadSht ends the workbook's side: a new transfer needs a new expansion.
    w.actions().CloseSpreadSht->trigger();
    EXPECT_FALSE(w.actions().CloseSpreadSht->isEnabled());
    EXPECT_FALSE(w.actions().TrnsBook->isEnabled());
    EXPECT_TRUE(w.actions().TrnsGrid->isEnabled());
}

// The transfer area's extras: ticked before the walk, the columns in the order they were ticked.
TEST(TransferInWindow, OutlineFreezeFilterAndExtraColumnsReachTheWorkbook) {
    WindowWorld world;
    ExpandedWindow e(world, 0, [](TFrmNomvar& w) {
        w.controls().CheckBoxOutline->setChecked(true);
        w.controls().CheckBoxFreeze->setChecked(true);
        w.controls().CheckBoxFilter->setChecked(true);
        test::namedControl<QCheckBox>(w, "CheckBoxType")->setChecked(true);
        test::namedControl<QCheckBox>(w, "CheckBoxSize")->setChecked(true);
    });
    TFrmNomvar& w = *e.w;
    w.actions().MSExcel->trigger();
    std::string book = world.tree.path("extras.xlsx");
    world.saveAs = QString::fromStdString(book);
    ASSERT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed))
        << world.messages.join("|").toStdString();

    const std::string dump = test::extrasDump(book, "A");
    ASSERT_FALSE(::testing::Test::HasFailure()) << dump;
    EXPECT_NE(dump.find("freeze D3\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("filter None"), std::string::npos) << dump;
    EXPECT_NE(dump.find("level "), std::string::npos) << dump;
    const std::size_t type = dump.find(" s 種類 @"), size = dump.find(" s サイズ @");
    ASSERT_NE(type, std::string::npos) << dump;
    ASSERT_NE(size, std::string::npos) << dump;
    EXPECT_LT(type, size) << "the columns stand in the order they were ticked";
    // d.txt holds "333": three bytes.
    EXPECT_NE(dump.find("L5 n 3 #,##0"), std::string::npos) << "d.txt's size\n" << dump;
}

// Columns that need the attributes, chosen after a walk that read none: the transfer reads them then
// (stoppable like the rest of it; see StopRequestAbortsAndWritesNothing) instead of sending the user
// back to walk again.
TEST(TransferInWindow, ExtraColumnsChosenAfterTheWalkReadTheAttributesThen) {
    WindowWorld world;
    ExpandedWindow e(world);
    TFrmNomvar& w = *e.w;
    ASSERT_TRUE(w.runState().search.attrs.empty());
    test::namedControl<QCheckBox>(w, "CheckBoxSize")->setChecked(true);
    w.actions().MSExcel->trigger();
    std::string book = world.tree.path("late.xlsx");
    world.saveAs = QString::fromStdString(book);

    ASSERT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed))
        << world.messages.join("|").toStdString();
    EXPECT_TRUE(world.messages.isEmpty()) << world.messages.join("|").toStdString();
    const std::string dump = test::extrasDump(book, "A");
    ASSERT_FALSE(::testing::Test::HasFailure()) << dump;
    EXPECT_NE(dump.find(" s サイズ @"), std::string::npos) << dump;
    // d.txt holds "333": three bytes.
    EXPECT_NE(dump.find(" n 3 #,##0"), std::string::npos) << "d.txt's size\n" << dump.substr(0, 2000);
}

TEST(TransferInWindow, CancelledSaveDialogWritesNothingAndLeavesTheWindowUsable) {
    WindowWorld world;
    ExpandedWindow e(world);
    TFrmNomvar& w = *e.w;
    w.actions().MSExcel->trigger();
    world.saveAs.clear();
    int outcome = e.run();
    EXPECT_NE(outcome, static_cast<int>(transfer::TransferOutcome::Completed));
    EXPECT_NE(w.statusText(), "展開データの転送が完了しました") << "no success said for a cancelled save";
    EXPECT_TRUE(world.opened.isEmpty());
    EXPECT_FALSE(w.actions().CloseSpreadSht->isEnabled());
    EXPECT_TRUE(w.actions().TrnsBook->isEnabled());
    EXPECT_TRUE(w.actions().TrnsGrid->isEnabled());
    EXPECT_TRUE(w.controls().Panel10->isEnabled());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.tree.root()))
        EXPECT_NE(entry.path().extension(), ".xlsx") << entry.path();

    // The same window transfers again once a name is given.
    world.saveAs = QString::fromStdString(world.tree.path("again.xlsx"));
    EXPECT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed));
    EXPECT_TRUE(std::filesystem::exists(world.tree.path("again.xlsx")));
}

// A stop while the transfer writes, and while it reads the attributes of extra columns chosen after the
// walk: nothing is written, no save dialog is shown, the window is usable and the next run completes.
TEST(TransferInWindow, StopRequestAbortsAndWritesNothing) {
    struct Case {
        const char* when;
        int extraFiles;
        std::function<void(TFrmNomvar&)> afterExpansion;
    };
    const Case cases[] = {
        {"while the sheet is written", 5000, [](TFrmNomvar& w) { w.controls().CheckBox6->setChecked(true); }},
        {"while late attributes are read", 1500,
         [](TFrmNomvar& w) {
             ASSERT_TRUE(w.runState().search.attrs.empty());
             test::namedControl<QCheckBox>(w, "CheckBoxSize")->setChecked(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        WindowWorld world;
        ExpandedWindow e(world, c.extraFiles);
        TFrmNomvar& w = *e.w;
        w.actions().MSExcel->trigger();
        c.afterExpansion(w);
        const std::string book = world.tree.path("stopped.xlsx");
        world.saveAs = QString::fromStdString(book);
        // The stop request is raised the way 中止 raises it: at once, as soon as the transfer has
        // started (it clears a request left from before), and then over and over from another thread
        // until the transfer ends, so that its next stop test sees it however busy this machine is.
        std::atomic<bool> ended{false};
        std::thread stopper;
        const int outcome = e.run([&] {
            w.runState().stopFlag = true;
            stopper = std::thread([&] {
                while (!ended)
                    w.runState().stopFlag = true;
            });
        });
        ended = true;
        stopper.join();
        w.runState().stopFlag = false;
        ASSERT_NE(outcome, static_cast<int>(transfer::TransferOutcome::Completed))
            << "the stop request was not seen before the transfer ended";
        EXPECT_FALSE(std::filesystem::exists(book));
        EXPECT_NE(w.statusText(), "展開データの転送が完了しました")
            << "no success said for a stopped transfer";
        EXPECT_TRUE(world.opened.isEmpty());
        EXPECT_TRUE(world.dialogFolders.isEmpty()) << "no save dialog after a stop";
        EXPECT_TRUE(w.actions().TrnsBook->isEnabled());
        EXPECT_FALSE(w.actions().CloseSpreadSht->isEnabled());
        EXPECT_TRUE(w.controls().Panel10->isEnabled());
        EXPECT_FALSE(w.actions().P_Stop->isEnabled());

        EXPECT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed))
            << world.messages.join("|").toStdString();
        EXPECT_TRUE(std::filesystem::exists(book));
    }
}

// A build without the chosen back end says so and leaves the window as it was before the transfer.
TEST(TransferInWindow, BackEndMissingFromTheBuildIsRefusedAndTheWindowStaysUsable) {
    WindowWorld world;
    ExpandedWindow e(world, 0, [](TFrmNomvar& w) { w.actions().MSExcel->trigger(); });
    TFrmNomvar& w = *e.w;
    e.commands->setBackendFactory([](transfer::BackendKind, transfer::BackendOptions) { return nullptr; });
    EXPECT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::OpenFailed));
    ASSERT_EQ(world.messages.size(), 1);
    EXPECT_EQ(world.messages.first().toStdString(),
              transfer::backendUnavailable(transfer::BackendKind::Excel).japaneseText);
    EXPECT_TRUE(world.dialogFolders.isEmpty());
    EXPECT_EQ(w.statusText(), "");
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.controls().Panel10->isEnabled());
    EXPECT_TRUE(w.actions().TrnsBook->isEnabled());
    EXPECT_TRUE(w.actions().BrowsTree->isEnabled());
    EXPECT_FALSE(w.actions().CloseSpreadSht->isEnabled());
}

TEST(TransferInWindow, SaveDialogOffersTheRootsNameInTheLastBookFolder) {
    WindowWorld world;
    const std::string documents = world.tree.folder("home/Documents");
    ExpandedWindow e(world, 0, [](TFrmNomvar& w) { w.actions().MSExcel->trigger(); });
    TFrmNomvar& w = *e.w;
    world.saveAs = QString::fromStdString(world.tree.folder("books") + "/first.xlsx");
    ASSERT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed));
    EXPECT_EQ(world.dialogNames.last(), "t.xlsx");
    EXPECT_EQ(world.dialogFolders.last(), QString::fromStdString(documents)) << "first book: documents";

    // The next one starts where the last book went, in this run and the next.
    world.saveAs = QString::fromStdString(world.tree.path("books/second.xlsx"));
    QSignalSpy finished(e.commands, &transfergui::TransferCommands::transferFinished);
    e.commands->TrnsBookExecute();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_EQ(world.dialogFolders.last(), QString::fromStdString(world.tree.path("books")));
    w.close();
    IniFile ini;
    ASSERT_TRUE(ini.load(world.dataFolder() + "darvick.ini"));
    EXPECT_EQ(ini.readString("Condition", "BookPath", ""), world.tree.path("books"));
}

TEST(TransferInWindow, WorkbookNoProgramCanOpenIsReportedWithItsPlace) {
    WindowWorld world;
    ExpandedWindow e(world, 0, [](TFrmNomvar& w) { w.actions().MSExcel->trigger(); });
    // The desktop itself is asked this time, through an opener that finds no program.
    ui::setMessageHook({[&](ui::MessageKind, const QString& text) {
                            world.messages << text;
                            return ui::Reply::Ok;
                        },
                        [&](const ui::SaveDialogRequest&) { return world.saveAs; },
                        {}});
    ui::setDesktopOpenerForTests({"false"});
    const QString book = QString::fromStdString(world.tree.path("unopened.xlsx"));
    world.saveAs = book;
    EXPECT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed));
    ui::setDesktopOpenerForTests({});
    EXPECT_TRUE(std::filesystem::exists(book.toStdString()));
    EXPECT_TRUE(e.w->statusText().contains(book)) << e.w->statusText().toStdString();
    ASSERT_EQ(world.messages.size(), 1);
    EXPECT_TRUE(world.messages[0].startsWith("ブックを開くプログラムが起動できませんでした"));
    EXPECT_TRUE(world.messages[0].contains(book));
}

// The save dialog also offers a web page of the same table; choosing it writes the page, not the
// workbook, and has the browser show it, saying so when none does.
TEST(TransferInWindow, WebPageChosenInTheSaveDialogIsWrittenAndOpened) {
    WindowWorld world;
    ExpandedWindow e(world, 0, [](TFrmNomvar& w) { w.actions().MSExcel->trigger(); });
    QStringList filters;
    ui::setMessageHook({[&](ui::MessageKind, const QString& text) {
                            world.messages << text;
                            return ui::Reply::Ok;
                        },
                        [&](const ui::SaveDialogRequest& r) {
                            filters << r.filter;
                            return world.saveAs;
                        },
                        [&](const QString& path) { world.opened << path; }});
    const QString page = QString::fromStdString(world.tree.path("t.html"));
    world.saveAs = page;
    ASSERT_EQ(e.run(), static_cast<int>(transfer::TransferOutcome::Completed))
        << world.messages.join("|").toStdString();
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains("Excel ブック (*.xlsx)")) << filters[0].toStdString();
    EXPECT_TRUE(filters[0].contains("Web ページ (*.html)")) << filters[0].toStdString();
    EXPECT_EQ(world.opened, QStringList{page});
    EXPECT_TRUE(e.w->statusText().startsWith("Web ページを保存してブラウザーで開きました"))
        << e.w->statusText().toStdString();
    EXPECT_EQ(darvick::test::readFile(page.toStdString()).substr(0, 15), "<!DOCTYPE html>");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.tree.root()))
        EXPECT_NE(entry.path().extension(), ".xlsx") << entry.path();

    // No browser: the page stays where it was saved, and the user is told where.
    ui::setMessageHook({[&](ui::MessageKind, const QString& text) {
                            world.messages << text;
                            return ui::Reply::Ok;
                        },
                        [&](const ui::SaveDialogRequest&) { return world.saveAs; },
                        {}});
    ui::setDesktopOpenerForTests({"false"});
    QSignalSpy finished(e.commands, &transfergui::TransferCommands::transferFinished);
    e.commands->TrnsBookExecute();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    ui::setDesktopOpenerForTests({});
    EXPECT_TRUE(e.w->statusText().contains(page)) << e.w->statusText().toStdString();
    ASSERT_FALSE(world.messages.isEmpty());
    EXPECT_TRUE(world.messages.last().startsWith("Web ページを開くブラウザーが起動できませんでした"));
    EXPECT_TRUE(world.messages.last().contains(page));
}
