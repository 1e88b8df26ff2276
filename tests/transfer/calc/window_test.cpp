// The window's side of a Calc transfer: a whole transfer into a document of the private office (run
// headless here: this machine's office has no window system), `Calc終了` with its question, and one the
// office refuses: relative links with a product that cannot follow them.

#include "gui/window_fixture.h"

#include "explore/gui/search_conditions.h"
#include "grid/gui/grid_commands.h"
#include "transfer/calc/calc_backend.h"
#include "transfer/calc/calc_document.h"
#include "transfer/calc/office_process.h"
#include "transfer/gui/transfer_commands.h"
#include "ui/messages.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>

using namespace darvick;

namespace {

// The window shown with Calc chosen, searching root for files and folders.
std::unique_ptr<TFrmNomvar> openWithCalc(test::WindowWorld& world, const std::string& root) {
    auto w = world.open();
    w->show();
    // Program number 2 selects Calc; the second test goes back to Excel with 1.
    w->applyPrgNum(2, true);
    w->controls().ComboBox5->setEditText(QString::fromStdString(root));
    // The location goes both into the combo's text and into the search conditions, so the tree
    // walk starts at root.
    w->searchConditions()->splitLocation(QString::fromStdString(root));
    w->controls().CheckBox4->setChecked(true);
    return w;
}

// The user's two clicks before a transfer: the tree walk, then the expansion; false when either does
// not finish in time.
bool walkAndExpand(TFrmNomvar& w) {
    auto* grid = w.findChild<gridgui::GridCommands*>("GridCommands");
    // The grid commands are looked up by object name; without them neither click can be made.
    if (grid == nullptr)
        return false;
    w.actions().BrowsTree->trigger();
    // TrnsGrid becoming enabled is what shows that the walk has finished; the wait gives up after
    // 30 seconds.
    if (!QTest::qWaitFor([&] { return w.actions().TrnsGrid->isEnabled(); }, 30000))
        return false;
    // The spy is made before the trigger, so an emission during the trigger itself is counted;
    // that is why count() is checked before waiting.
    QSignalSpy expanded(grid, &gridgui::GridCommands::expansionFinished);
    w.actions().TrnsGrid->trigger();
    return expanded.count() > 0 || expanded.wait(30000);
}

TEST(CalcWindow, TransferFillsTheDocumentWithSplitSheetsAndLinksAndCalcEndEndsTheOffice) {
    test::WindowWorld world;
    world.tree.file("t/a/x.txt", "1");
    world.tree.file("t/a/y.txt", "22");
    world.tree.file("t/b/c/d.txt", "333");
    std::string root = world.tree.path("t");
    auto w = openWithCalc(world, root);
    w->controls().RadioGroup3->setItemIndex(2); // links on every sheet
    // With the relative-links box off, the links are absolute, which the fileUrlOf comparisons
    // below rely on.
    w->controls().CheckBox7->setChecked(false);
    w->controls().CheckBox12->setChecked(false);

    auto* transfer = w->findChild<transfergui::TransferCommands*>("TransferCommands");
    ASSERT_NE(transfer, nullptr);
    std::string offices = world.tree.path("offices");
    calc::CalcBackend* backend = nullptr;
    // The factory ignores the requested kind and options and makes a headless Calc backend whose
    // offices live in the temporary tree. It keeps a raw pointer so the test can inspect the
    // backend after the transfer, while the window owns it.
    transfer->setBackendFactory([offices, &backend](transfer::BackendKind, transfer::BackendOptions) {
        calc::CalcBackendOptions o;
        o.launch.workRoot = offices;
        o.launch.headless = true;
        auto made = std::make_unique<calc::CalcBackend>(std::move(o));
        backend = made.get();
        return std::unique_ptr<transfer::SpreadsheetBackend>(std::move(made));
    });

    ASSERT_TRUE(walkAndExpand(*w));
    // Split sheets at the level that holds "a" and "b".
    auto* model = w->controls().JvStringGrid1->model();
    // The first grid row is searched from column 2 onward; the column holding "a" is the split
    // level, and a later match overrides an earlier one.
    int splitColumn = -1;
    for (int c = 2; c < model->columnCount(); ++c)
        if (model->index(0, c).data().toString() == "a")
            splitColumn = c;
    ASSERT_GE(splitColumn, 2);
    w->controls().CheckBox3->setChecked(true);
    // The combo's entries count from grid column 2, hence the offset of 2.
    w->controls().ComboBox1->setCurrentIndex(splitColumn - 2);
    ASSERT_TRUE(w->actions().TrnsBook->isEnabled());

    QSignalSpy finished(transfer, &transfergui::TransferCommands::transferFinished);
    w->actions().TrnsBook->trigger();
    // The whole transfer, including starting the office, gets up to 600000 ms (ten minutes).
    ASSERT_TRUE(finished.count() > 0 || finished.wait(600000));
    // The outcome arrives as the int of TransferOutcome; the messages the window showed are
    // printed if it is not Completed.
    ASSERT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(transfer::TransferOutcome::Completed))
        << world.messages.join('|').toStdString();
    EXPECT_EQ(w->statusText(), "展開データの転送が完了しました");
    EXPECT_TRUE(w->actions().CloseSpreadSht->isEnabled());
    EXPECT_TRUE(w->actions().BrowsTree->isEnabled());

    // The document: the expanded sheet, then one sheet per folder of the split level, with links.
    ASSERT_NE(backend, nullptr);
    ASSERT_TRUE(backend->connected());
    calc::CalcDocument& doc = *backend->document();
    // Three sheets are expected: the expanded one first, then one each for "a" and "b".
    ASSERT_EQ(doc.sheetCount(), 3);
    EXPECT_EQ(doc.sheetName(1), "a");
    EXPECT_EQ(doc.sheetName(2), "b");
    // The lambda scans the first 12 rows and 10 columns of a sheet for a cell with the given text
    // and returns that cell's URL field, or an empty pair if none matches. It switches the
    // document's current sheet as a side effect.
    auto linkOf = [&](int sheet, const std::string& text) {
        doc.useSheet(sheet);
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 10; ++column)
                if (doc.cellText(column, row) == text)
                    return doc.urlField(column, row);
        return std::pair<std::string, std::string>{};
    };
    EXPECT_EQ(linkOf(0, "x.txt"), std::pair(calc::fileUrlOf(root + "/a/x.txt"), std::string("x.txt")));
    // d.txt sits under b/c, yet it appears on the expanded sheet as well as on sheet "b" below.
    EXPECT_EQ(linkOf(0, "d.txt"), std::pair(calc::fileUrlOf(root + "/b/c/d.txt"), std::string("d.txt")));
    EXPECT_EQ(linkOf(1, "y.txt"), std::pair(calc::fileUrlOf(root + "/a/y.txt"), std::string("y.txt")));
    EXPECT_EQ(linkOf(2, "d.txt"), std::pair(calc::fileUrlOf(root + "/b/c/d.txt"), std::string("d.txt")));

    // Calc終了 on a document nobody saved asks first; No keeps the office and its document.
    ASSERT_TRUE(backend->hasUnsavedDocument());
    // The pid is kept now, because the process is gone from the backend once Calc終了 succeeds.
    pid_t office = backend->connection().process()->pid();
    // The queued replies answer the window's question in order: No first, then Yes for the second
    // click.
    world.replies = {ui::Reply::No};
    w->actions().CloseSpreadSht->trigger();
    EXPECT_TRUE(world.messages.contains(QString::fromUtf8(calc::kUnsavedCalcQuestion)));
    EXPECT_TRUE(backend->connected());
    EXPECT_TRUE(w->actions().CloseSpreadSht->isEnabled());
    world.replies = {ui::Reply::Yes};
    w->actions().CloseSpreadSht->trigger();
    EXPECT_FALSE(backend->connected());
    EXPECT_FALSE(w->actions().CloseSpreadSht->isEnabled());
    EXPECT_FALSE(w->actions().TrnsBook->isEnabled());
    EXPECT_TRUE(w->actions().TrnsGrid->isEnabled());
    // Signal 0 only tests whether the process exists; failure means the office has ended.
    EXPECT_NE(::kill(office, 0), 0) << "the office still runs";
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(offices, ec)) << "its work folder is gone";
}

TEST(CalcWindow, RefusedRelativeLinksSwitchTheBoxOffAndKeepTheTransferDisabled) {
    test::WindowWorld world;
    world.tree.file("t/a/1.txt");
    world.tree.file("t/b.txt");
    std::string root = world.tree.path("t");
    auto w = openWithCalc(world, root);
    // The box is enabled by hand before it is checked, so that the relative-links request is made
    // with Calc chosen.
    w->controls().CheckBox7->setEnabled(true);
    w->controls().CheckBox7->setChecked(true);
    w->controls().CheckBox12->setChecked(false);

    auto* transfer = w->findChild<transfergui::TransferCommands*>("TransferCommands");
    ASSERT_NE(transfer, nullptr);
    std::string offices = world.tree.path("offices");
    transfer->setBackendFactory([offices](transfer::BackendKind, transfer::BackendOptions) {
        calc::CalcBackendOptions o;
        o.launch.workRoot = offices;
        // A fixed product name is used instead of the installed office's; names like this one
        // refuse relative links, so the open fails before any data is written.
        o.productName = "Apache OpenOffice";
        return std::unique_ptr<transfer::SpreadsheetBackend>(
            std::make_unique<calc::CalcBackend>(std::move(o)));
    });

    ASSERT_TRUE(walkAndExpand(*w));
    ASSERT_TRUE(w->actions().TrnsBook->isEnabled());

    QSignalSpy finished(transfer, &transfergui::TransferCommands::transferFinished);
    w->actions().TrnsBook->trigger();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(600000));
    // The outcome is OpenFailed rather than Completed, and the refusal text must be among the
    // messages shown.
    EXPECT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(transfer::TransferOutcome::OpenFailed));
    EXPECT_TRUE(world.messages.contains(QString::fromUtf8(calc::kRelativeLinksRefusedText)))
        << world.messages.join('|').toStdString();
    auto* relative = w->controls().CheckBox7;
    EXPECT_FALSE(relative->isChecked());
    EXPECT_FALSE(relative->isEnabled());
    EXPECT_FALSE(w->actions().TrnsBook->isEnabled()) << "the grid must be expanded again first";
    EXPECT_FALSE(w->actions().CloseSpreadSht->isEnabled());
    EXPECT_FALSE(w->actions().P_Stop->isEnabled());
    EXPECT_TRUE(w->actions().TrnsGrid->isEnabled());
    EXPECT_TRUE(w->actions().BrowsTree->isEnabled());

    // Choosing Excel again gives the box back.
    w->applyPrgNum(1, true);
    // Excel was selected with 1; the box is expected to be usable again.
    EXPECT_TRUE(relative->isEnabled());
}

} // namespace
