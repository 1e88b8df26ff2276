#include "explore/walk.h"
#include "fileops/gui/copy_runner.h"
#include "fileops/gui/file_commands.h"
#include "fileops/time_stamp.h"

#include "gui_fakes.h"
#include "platform/dir_listing.h"
#include "platform/path_rules.h"
#include "support/temp_tree.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::FakeHost;
using darvick::test::PromptLog;
using darvick::test::ScriptedPrompts;
using darvick::test::TempTree;

namespace {

using Selection = std::tuple<int, int, int>;

// src/docs/a.txt (5000 bytes) and src/top.txt walked with level copy on, expanded as a tree; the
// root's own name stands in column 5.
struct CopyWindow {
    TempTree t;
    SearchResult list;
    Grid grid;
    FakeHost host;
    PromptLog log;
    FileCommands commands{host, std::make_unique<ScriptedPrompts>(log)};
    static constexpr int kRootColumn = 5;

    CopyWindow() {
        std::string root = t.folder("src");
        t.file("src/docs/a.txt", std::string(5000, 'a'));
        t.file("src/top.txt", "top");
        SearchConditions c;
        c.root = root;
        c.condition = SearchCondition::Both;
        c.withAttributes = true;
        WalkObserver quiet;
        list = walkTree(c, quiet);
        ExpandOptions o;
        o.layout = ExMode::Tree;
        o.levelCopy = true;
        o.pathField = root;
        o.parentField = paths::parentField(root);
        ExpandObserver none;
        grid = expandGrid(list, o, none).grid;
        host.tab = 2;
        host.gridRef = &grid;
        host.resultRef = &list;
        host.lyCpy = true;
        host.copyOptions.pathField = root;
        host.copyOptions.parentField = o.parentField;
        host.dstPath = "/previous/";
    }
    int lastRow() const { return static_cast<int>(grid.rowCount()) - 1; }
};

} // namespace

TEST(JvStringGrid1FixedCellClick, ConfirmsPicksAFolderAndCopiesTheColumn) {
    CopyWindow w;
    TempTree dest;
    const int column = CopyWindow::kRootColumn + 2;
    w.log.answers = {Answer::Yes};
    w.log.folders = {dest.path()};
    w.commands.JvStringGrid1FixedCellClick(column, 0);

    ASSERT_EQ(w.log.questions.size(), 1u);
    EXPECT_EQ(w.log.questions[0],
              QStringLiteral("4KBの選択カラムデータを\r\n別のストレージにコピーしますか?"));
    EXPECT_EQ(w.log.pickerStarts, std::vector<std::string>{"/previous/"});
    EXPECT_EQ(w.host.dstPath, dest.path() + "/");
    EXPECT_EQ(test::readFile(dest.path("docs/a.txt")), std::string(5000, 'a'));
    EXPECT_EQ(w.host.status.back(), QStringLiteral("選択階層のデータをコピーしました"));
    EXPECT_TRUE(std::find(w.host.status.begin(), w.host.status.end(), QStringLiteral("Copy処理中です")) !=
                w.host.status.end());
    // The selection ends on the marker cell of the first row, with no copy selection open.
    ASSERT_FALSE(w.host.selections.empty());
    EXPECT_EQ(w.host.selections.front(), Selection(column, 1, w.lastRow()));
    EXPECT_EQ(w.host.selections.back(), Selection(1, 1, 1));
    EXPECT_FALSE(w.host.selCpy);

    // Again into the same folder: the existing file is reported and kept, and the copy of nothing is
    // not reported as done.
    w.log.answers = {Answer::Yes};
    w.log.folders = {dest.path()};
    w.commands.JvStringGrid1FixedCellClick(column, 0);
    EXPECT_EQ(w.log.messages, std::vector<QString>{QStringLiteral("Copy ERROR2 : a.txt")});
    EXPECT_EQ(w.host.status.back(),
              QStringLiteral("コピーしたデータはありません（コピーできなかったファイル：1件）"));
}

TEST(JvStringGrid1FixedCellClick, EndsEarlyOnEveryRefusal) {
    struct Case {
        const char* what;
        int column;
        std::deque<Answer> answers;
        bool pickFolder;
        bool inside;
        size_t questions;
        QString status;
        std::vector<QString> messages;
    } cases[] = {
        {"marker column", 1, {}, false, false, 0, QString(), {}},
        {"answered No",
         CopyWindow::kRootColumn + 1,
         {Answer::No},
         false,
         false,
         1,
         QStringLiteral("Copy処理をキャンセルしました"),
         {}},
        {"picker cancelled", CopyWindow::kRootColumn + 1, {Answer::Yes}, false, false, 1, QString(), {}},
        {"destination inside the root",
         CopyWindow::kRootColumn + 1,
         {Answer::Yes, Answer::No},
         true,
         true,
         2,
         QString(),
         {}},
        {"above the root",
         3,
         {Answer::Yes},
         false,
         false,
         1,
         QString(),
         {QStringLiteral("選択位置が探索位置より前になっています\r\n上の階層を選択してください")}},
    };
    for (const auto& c : cases) {
        CopyWindow w;
        TempTree outside;
        std::string dest = c.inside ? w.t.folder("src/out") : outside.path();
        w.log.answers = c.answers;
        if (c.pickFolder)
            w.log.folders = {dest};
        w.commands.JvStringGrid1FixedCellClick(c.column, 0);
        EXPECT_EQ(w.log.questions.size(), c.questions) << c.what;
        EXPECT_EQ(w.host.status.back(), c.status) << c.what;
        EXPECT_EQ(w.log.messages, c.messages) << c.what;
        EXPECT_FALSE(exists(dest + "/docs")) << c.what;
        EXPECT_FALSE(exists(dest + "/top.txt")) << c.what;
        EXPECT_EQ(w.host.selections.back(), Selection(1, 1, 1)) << c.what;
        EXPECT_FALSE(w.host.selCpy) << c.what;
        // Only a chosen folder becomes the next starting folder.
        EXPECT_EQ(w.host.dstPath == "/previous/", !c.inside) << c.what;
        if (c.inside) {
            EXPECT_TRUE(w.log.questions.back().startsWith(
                QStringLiteral("探索フォルダ位置にコピー先も設定されています")));
        }
    }

    // Without level copy in the walk a header click does nothing but clear the status.
    CopyWindow w;
    w.host.lyCpy = false;
    w.commands.JvStringGrid1FixedCellClick(CopyWindow::kRootColumn + 1, 0);
    EXPECT_TRUE(w.log.questions.empty());
    EXPECT_TRUE(w.host.selections.empty());
    EXPECT_EQ(w.host.status, std::vector<QString>{QString()});
}

TEST(JvStringGrid1FixedCellClick, FixedStampsComeFromThePickers) {
    CopyWindow w;
    TempTree dest;
    w.host.copyOptions = levelCopyOptionsFrom(QString::fromStdString(w.host.copyOptions.pathField),
                                              QString::fromStdString(w.host.copyOptions.parentField), false,
                                              true, QDate(2024, 4, 1), QTime(9, 30, 0));
    w.log.answers = {Answer::Yes};
    w.log.folders = {dest.path()};
    w.commands.JvStringGrid1FixedCellClick(CopyWindow::kRootColumn + 2, 0);
    auto attrs = attributes(dest.path("docs/a.txt"));
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->modified, localStamp(2024, 4, 1, 9, 30, 0));
    EXPECT_EQ(attrs->accessed, localStamp(2024, 4, 1, 9, 30, 0));
    // Source stamps win when both boxes are on, as the window never lets both be checked.
    EXPECT_EQ(levelCopyOptionsFrom("/a", "/", true, true, QDate(2024, 4, 1), QTime()).stamps,
              StampMode::Source);
}

namespace {

// Answers the first failure's box by closing the main window, as the close button or SIGTERM would
// during the copy: the window's close ends the application's event loops.
class QuittingPrompts final : public fileops::FileOpsPrompts {
public:
    QuittingPrompts(PromptLog& log, QWidget& window) : log_(log), window_(window) {}
    Answer ask(QWidget*, const QString&, bool, Answer) override { return Answer::No; }
    void message(QWidget*, const QString& text) override {
        log_.messages.push_back(text);
        window_.close();
        QCoreApplication::quit();
    }
    void warning(QWidget*, const QString&) override {}
    void error(QWidget*, const QString&) override {}
    std::optional<std::string> pickFolder(QWidget*, const std::string&) override { return std::nullopt; }
    bool open(const std::string&) override { return true; }

private:
    PromptLog& log_;
    QWidget& window_;
};

} // namespace

// Before the stop, the copy went on to the next failure and waited for a box that no event loop would
// show any more, while the window thread waited for the copy: the program never ended.
TEST(LevelCopyWindow, QuitDuringACopyStopsItAtTheNextFile) {
    TempTree t, dest;
    std::string root = t.folder("src");
    for (const char* name : {"a1.txt", "a2.txt", "a3.txt", "b1.txt", "b2.txt"})
        t.file(std::string("src/") + name, name);
    // The first three are there already: each is one box.
    for (const char* name : {"a1.txt", "a2.txt", "a3.txt"})
        dest.file(name, "kept");
    SearchConditions c;
    c.root = root;
    WalkObserver quiet;
    SearchResult list = walkTree(c, quiet);
    ExpandOptions o;
    o.pathField = root;
    o.parentField = paths::parentField(root);
    ExpandObserver none;
    Grid grid = expandGrid(list, o, none).grid;
    LevelCopyOptions options;
    options.pathField = root;
    options.parentField = o.parentField;
    // The column of the root's own files.
    const std::size_t column = paths::splitLevels(root).size() + 2;

    PromptLog log;
    QWidget window;
    window.show();
    QuittingPrompts prompts(log, window);
    LevelCopyResult result;
    // Run from the application's event loop, as the command is: quitting ends that loop and the
    // progress window's.
    QTimer::singleShot(
        0, qApp, [&] { result = runLevelCopy(&window, prompts, grid, list, column, options, dest.path()); });
    QCoreApplication::exec();

    EXPECT_EQ(result.outcome, LevelCopyResult::Outcome::Stopped);
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dest.path("b2.txt")));
    for (const char* name : {"a1.txt", "a2.txt", "a3.txt"})
        EXPECT_EQ(test::readFile(dest.path(name)), "kept") << name;
    for (const char* name : {"a1.txt", "a2.txt", "a3.txt", "b1.txt", "b2.txt"})
        EXPECT_EQ(test::readFile(t.path(std::string("src/") + name)), name) << name;
}
