/*
 * Drives the timestamp dialog TFrmFPrprty on its own, and then FileCommands' FPropertySetExecute,
 * OpenWithExecute and TreePathSetExecute over a FakeHost whose list, cells, selection and tab play
 * the window's part. Prompts go to ScriptedPrompts, which takes its answers from a PromptLog and
 * writes the questions, messages, errors and opened paths back to it. ModalUser acts inside each
 * modal dialog when it is shown, so every test sets the answers and the dialog script before
 * calling a command. Results are read from real files in temporary trees through attributes and
 * compared with stamps from localStamp.
 */
#include "fileops/gui/file_commands.h"
#include "fileops/gui/time_stamp_dialog.h"
#include "fileops/time_stamp.h"

#include "fixtures.h"
#include "gui_fakes.h"
#include "platform/dir_listing.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace darvick;
using namespace darvick::fileops;
using darvick::test::child;
using darvick::test::FakeHost;
using darvick::test::ModalUser;
using darvick::test::PromptLog;
using darvick::test::ScriptedPrompts;
using darvick::test::TempTree;

namespace {

// Checks the modification row and fills its pickers; controls are found by object name, so these
// names tie the tests to the dialog's layout.
void setModification(TFrmFPrprty& d, QDate date, QTime time) {
    child<QCheckBox>(&d, "CheckBox2")->setChecked(true);
    child<QDateEdit>(&d, "DateTimePicker3")->setDate(date);
    child<QTimeEdit>(&d, "DateTimePicker4")->setTime(time);
}

// Sets all three times to t; because ASSERT in a void helper returns only from the helper, a
// refusal fails the test but lets the caller go on.
void stamp(const std::string& path, FileTime t) {
    ASSERT_TRUE(SetFileTimeStamp(path, t, t, t));
}

// attributes is dereferenced unchecked, so the path must exist.
FileTime modified(const std::string& path) {
    return attributes(path)->modified;
}
FileTime accessed(const std::string& path) {
    return attributes(path)->accessed;
}

struct GridFixture {
    TempTree tree;
    FakeHost host;
    PromptLog log;
    std::vector<std::string> files;
    // localStamp's last argument is milliseconds, so every file starts at 600 ms, and a comparison
    // with old also checks that the sub-second part survives.
    FileTime old = localStamp(2020, 1, 2, 3, 4, 5, 600);

    // Three files listed in grid rows 1..3, their names in column 3, the folder in column 2.
    GridFixture() {
        // Tab 2 makes the commands read the grid selection; later tests switch to tab 1 to use the
        // list's selected entry.
        host.tab = 2;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            files.push_back(tree.file(std::string("d/") + name, "x"));
            stamp(files.back(), old);
            host.list.append(files.back());
            // Rows count from 1, so the list's size right after the append is the new file's row:
            // a.txt is row 1.
            int row = static_cast<int>(host.list.size());
            // Cells are keyed by column, then row.
            host.cells[{2, row}] = "d";
            host.cells[{3, row}] = name;
        }
        // First row, last row and column: rows 1 to 3 of the name column.
        host.selection = GridSelectionRange{1, 3, 3};
    }
    // Each call builds a new FileCommands over the fixture's host and log.
    std::unique_ptr<FileCommands> commands() {
        return std::make_unique<FileCommands>(host, std::make_unique<ScriptedPrompts>(log));
    }
};

} // namespace

TEST(TFrmFPrprty, ShowsItsControlsAndKeepsTheCommonTimeExclusive) {
    PromptLog log;
    ScriptedPrompts prompts(log);
    TFrmFPrprty d(prompts);
    EXPECT_EQ(d.objectName(), "TFrmFPrprty");
    EXPECT_EQ(d.windowTitle(), QStringLiteral("ファイルプロパティ"));
    EXPECT_EQ(child<QLabel>(&d, "Label3")->text(), "File Name:");
    EXPECT_EQ(child<QLabel>(&d, "Label2")->text(),
              QStringLiteral(" チェックした項目の日時設定を実行します "));
    EXPECT_EQ(child<QCheckBox>(&d, "CheckBox5")->text(),
              QStringLiteral("イメージファイル：\u3000更新日時を取得した撮影日時と一致させる"));
    EXPECT_EQ(child<QPushButton>(&d, "Button1")->text(), QStringLiteral("日時変更"));
    for (const char* name : {"DateTimePicker1", "DateTimePicker3", "DateTimePicker5", "DateTimePicker7"})
        EXPECT_NE(child<QDateEdit>(&d, name), nullptr);
    for (const char* name : {"DateTimePicker2", "DateTimePicker4", "DateTimePicker6", "DateTimePicker8"})
        EXPECT_NE(child<QTimeEdit>(&d, name), nullptr);
    // Opens at the designed client size (the layout may still widen it for a wider font); the frame
    // counts toward the least window size once it is known.
    EXPECT_EQ(d.size(), QSize(388, 262));
    EXPECT_EQ(d.minimumSize(), QSize(388, 262));
    d.show();
    // The frame adds to the 388 by 262 client size, so the framed window is at least 400 by 270.
    EXPECT_GE(d.frameGeometry().width(), 400);
    EXPECT_GE(d.frameGeometry().height(), 270);
    EXPECT_GE(d.minimumWidth(), 388);
    d.hide();

    // Creation can't be set here, and the row says so instead of pretending.
    auto* creation = child<QCheckBox>(&d, "CheckBox3");
    EXPECT_FALSE(creation->isEnabled());
    EXPECT_FALSE(creation->toolTip().isEmpty());
    EXPECT_FALSE(child<QDateEdit>(&d, "DateTimePicker5")->isEnabled());

    auto* access = child<QCheckBox>(&d, "CheckBox1");
    auto* modification = child<QCheckBox>(&d, "CheckBox2");
    auto* common = child<QCheckBox>(&d, "CheckBox4");
    auto* image = child<QCheckBox>(&d, "CheckBox5");
    access->setChecked(true);
    modification->setChecked(true);
    image->setChecked(true);
    // Checking the common time clears access and modification but leaves the image option on.
    common->setChecked(true);
    EXPECT_FALSE(access->isChecked());
    EXPECT_FALSE(modification->isChecked());
    EXPECT_TRUE(image->isChecked());
    // The reverse also holds: checking access again clears the common time.
    access->setChecked(true);
    EXPECT_FALSE(common->isChecked());
    EXPECT_TRUE(image->isChecked());
}

TEST(TFrmFPrprty, AppliesTheCheckedKindsAndTheShootingDate) {
    TempTree t;
    PromptLog log;
    ScriptedPrompts prompts(log);
    TFrmFPrprty d(prompts);
    QStringList status;
    QObject::connect(&d, &TFrmFPrprty::statusText, [&](const QString& s) { status << s; });
    const FileTime old = localStamp(2024, 1, 10, 8, 0, 0, 125);
    const FileTime shot = localStamp(2023, 4, 1, 12, 34, 56);

    // Nothing checked: a message, nothing written, the dialog stays.
    std::string plain = t.file("plain.txt", "x");
    stamp(plain, old);
    // No ModalUser is set, so no user acts on the dialog; with nothing checked fill only shows the
    // message and leaves the file alone.
    ASSERT_TRUE(d.fill(plain, 1, true));
    EXPECT_EQ(log.messages, std::vector<QString>{QStringLiteral("変更する日時にチェックを入れてください")});
    EXPECT_EQ(modified(plain), old);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(child<QPushButton>(&d, "Button1")->isEnabled());

    // Modification from the pickers; the unchecked access keeps the file's own stamp.
    setModification(d, QDate(2024, 4, 1), QTime(9, 30, 0));
    ASSERT_TRUE(d.fill(plain, 1, true));
    // The pickers give whole seconds, so modification loses its milliseconds, while access keeps
    // old with its 125 ms.
    EXPECT_EQ(modified(plain), localStamp(2024, 4, 1, 9, 30, 0));
    EXPECT_EQ(accessed(plain), old);
    EXPECT_EQ(status.back(),
              QStringLiteral("タイムスタンプを変更しました -- ") + QString::fromStdString(plain));
    // A successful change hides the dialog, unlike the empty case above.
    EXPECT_FALSE(d.isVisible());

    // Common time with the shooting date: access gets the common time, modification the shot.
    child<QCheckBox>(&d, "CheckBox4")->setChecked(true);
    child<QCheckBox>(&d, "CheckBox5")->setChecked(true);
    child<QDateEdit>(&d, "DateTimePicker7")->setDate(QDate(2025, 2, 3));
    child<QTimeEdit>(&d, "DateTimePicker8")->setTime(QTime(4, 5, 6));
    const FileTime common = localStamp(2025, 2, 3, 4, 5, 6);
    std::string photo = t.path("photo.JPG");
    darvick::test::makeJpeg(photo, "2023:04:01 12:34:56");
    stamp(photo, old);
    ASSERT_TRUE(d.fill(photo, 1, true));
    // The file was modified after the picture's shooting date, so that date becomes its
    // modification time; the uppercase .JPG extension still counts as a picture.
    EXPECT_EQ(modified(photo), shot);
    EXPECT_EQ(accessed(photo), common);

    // A photo modified before it was shot, and a .tif, keep the common time for modification too.
    std::string early = t.path("early.jpg");
    darvick::test::makeJpeg(early, "2023:04:01 12:34:56");
    stamp(early, localStamp(2022, 1, 1, 0, 0, 0));
    std::string tif = t.path("scan.tif");
    // The same JPEG bytes under a .tif name get the common time, so its name, not its content,
    // keeps the shooting date from being applied.
    darvick::test::makeJpeg(tif, "2023:04:01 12:34:56");
    stamp(tif, old);
    for (const std::string& p : {early, tif}) {
        ASSERT_TRUE(d.fill(p, 1, true));
        EXPECT_EQ(modified(p), common) << p;
    }
}

TEST(TFrmFPrprty, CancelWritesTheStampsReadAtFillTimeBack) {
    TempTree t;
    PromptLog log;
    ScriptedPrompts prompts(log);
    TFrmFPrprty d(prompts);
    std::string f = t.file("a.txt", "x");
    const FileTime old = localStamp(2021, 6, 7, 8, 9, 10, 987);
    stamp(f, old);
    // Runs while the dialog is open: it changes the file's stamps behind the dialog's back, then
    // presses BitBtn2.
    ModalUser user([&](TFrmFPrprty& shown) {
        stamp(f, localStamp(2000, 1, 1, 0, 0, 0));
        child<QPushButton>(&shown, "BitBtn2")->click();
    });
    ASSERT_TRUE(d.fill(f, 0, false));
    EXPECT_EQ(user.shown, 1);
    // The stamps fill read, old with its 987 ms, are written back over the change made while the
    // dialog was open.
    EXPECT_EQ(modified(f), old);
    EXPECT_EQ(accessed(f), old);
    // The pickers took the file's stamps for the first entry.
    EXPECT_EQ(child<QDateEdit>(&d, "DateTimePicker3")->date(), QDate(2021, 6, 7));
    // The time picker keeps milliseconds, here the stamp's 987.
    EXPECT_EQ(child<QTimeEdit>(&d, "DateTimePicker4")->time(), QTime(8, 9, 10, 987));
}

// The status never says the stamps changed when they did not, and a refusal shows the system's reason.
TEST(TFrmFPrprty, TellsWhenTheStampsWereNotChanged) {
    TempTree t;
    PromptLog log;
    ScriptedPrompts prompts(log);
    TFrmFPrprty d(prompts);
    QStringList status;
    QObject::connect(&d, &TFrmFPrprty::statusText, [&](const QString& s) { status << s; });

    // Gone while its dialog was open.
    std::string gone = t.file("gone.txt", "x");
    ModalUser user([&](TFrmFPrprty& shown) {
        setModification(shown, QDate(2024, 4, 1), QTime(9, 30, 0));
        // The file goes after the pickers are set and before Button1 is pressed, so the write
        // fails with ENOENT.
        std::filesystem::remove(gone);
        child<QPushButton>(&shown, "Button1")->click();
    });
    ASSERT_TRUE(d.fill(gone, 0, false));
    EXPECT_EQ(user.shown, 1);
    ASSERT_EQ(log.errors.size(), 1u);
    // The message, the system's reason and the path are joined by CR LF.
    EXPECT_EQ(log.errors[0], QStringLiteral("タイムスタンプを変更できませんでした\r\n") +
                                 QString::fromLocal8Bit(std::strerror(ENOENT)) + "\r\n" +
                                 QString::fromStdString(gone));
    EXPECT_EQ(status.back(),
              QStringLiteral("タイムスタンプを変更できませんでした -- ") + QString::fromStdString(gone));

    // The shooting date asked for and not found.
    std::string blank = t.path("blank.jpg");
    darvick::test::makeJpeg(blank, std::nullopt);
    // blank.jpg has no shooting date; the modification row is still checked from the first part,
    // so the stamp is set and the status adds that the date was missing.
    child<QCheckBox>(&d, "CheckBox5")->setChecked(true);
    ASSERT_TRUE(d.fill(blank, 1, true));
    EXPECT_EQ(status.back(),
              QStringLiteral("タイムスタンプを変更しました（撮影日時は取得できませんでした） -- ") +
                  QString::fromStdString(blank));
    child<QCheckBox>(&d, "CheckBox2")->setChecked(false);
    // With only the image option left, nothing is written and the status says so.
    ASSERT_TRUE(d.fill(blank, 1, true));
    EXPECT_EQ(status.back(),
              QStringLiteral("撮影日時が取得できないため、タイムスタンプは変更していません -- ") +
                  QString::fromStdString(blank));
    // Neither case adds an error; a missing shooting date is reported only in the status.
    EXPECT_EQ(log.errors.size(), 1u);
}

// Where the file system keeps no creation time the creation pickers stay blank instead of showing a
// stand-in date.
TEST(TFrmFPrprty, CreationPickersAreBlankWithoutACreationTime) {
    TempTree t;
    PromptLog log;
    ScriptedPrompts prompts(log);
    TFrmFPrprty d(prompts);
    auto* date = child<QDateEdit>(&d, "DateTimePicker5");
    auto* time = child<QTimeEdit>(&d, "DateTimePicker6");
    // The /proc file serves as an entry without a creation time, which the next two assertions
    // require.
    const std::string unborn = "/proc/self/status";
    ASSERT_TRUE(attributes(unborn));
    ASSERT_FALSE(attributes(unborn)->born);
    ASSERT_TRUE(d.fill(unborn, 0, true));
    EXPECT_FALSE(d.creationKnown());
    EXPECT_EQ(date->text().trimmed(), QString());
    EXPECT_EQ(time->text().trimmed(), QString());

    std::string file = t.file("a.txt", "x");
    if (!attributes(file)->born)
        GTEST_SKIP() << "the temporary folder's file system keeps no creation times";
    const FileTime midnight = localStamp(2021, 6, 7, 0, 0, 0);
    ASSERT_TRUE(SetFileTimeStamp(file, midnight, midnight, midnight));
    ASSERT_TRUE(d.fill(file, 0, true));
    EXPECT_TRUE(d.creationKnown());
    // The creation picker shows today: setting the stamps did not move the creation time, which
    // stays at the moment the file was made.
    EXPECT_EQ(date->date(), QDate::currentDate());
    EXPECT_FALSE(date->text().trimmed().isEmpty());
    EXPECT_FALSE(time->text().trimmed().isEmpty());
    // A midnight stamp is a time like any other, not the blank.
    EXPECT_EQ(child<QTimeEdit>(&d, "DateTimePicker4")->text(), "0:00:00");
}

TEST(FPropertySetExecute, BatchAnswerAppliesTheFirstSettingsToTheRestWithoutDialogs) {
    GridFixture fx;
    auto commands = fx.commands();
    // The dialog covers the first file; one Yes to the following question applies the same
    // settings to the rest.
    fx.log.answers = {Answer::Yes};
    ModalUser user([](TFrmFPrprty& d) {
        setModification(d, QDate(2024, 4, 1), QTime(9, 30, 0));
        child<QPushButton>(&d, "Button1")->click();
    });
    commands->FPropertySetExecute();
    EXPECT_EQ(user.shown, 1);
    ASSERT_EQ(fx.log.questions.size(), 1u);
    // The question names files[1], the first entry after the one the dialog was shown for.
    EXPECT_TRUE(fx.log.questions[0].startsWith(QStringLiteral("選択カラムデータ\r\n") +
                                               QString::fromStdString(fx.files[1]) + "\r\n"));
    EXPECT_TRUE(fx.log.questions[0].endsWith(QStringLiteral("[キャンセル]：処理終了")));
    for (const auto& f : fx.files) {
        EXPECT_EQ(modified(f), localStamp(2024, 4, 1, 9, 30, 0)) << f;
        // The access row was left unchecked, so every file keeps its own old access stamp.
        EXPECT_EQ(accessed(f), fx.old) << f;
    }
    ASSERT_NE(commands->dialog(), nullptr);
    // Afterwards the commands keep the dialog, hidden.
    EXPECT_FALSE(commands->dialog()->isVisible());
}

// Only a file's owner may set its times: the batch goes on past a refused file and says at its end how
// many were refused and why.
TEST(FPropertySetExecute, BatchCountsRefusedFilesAndSaysSoAtTheEnd) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can meet the file system as another user";
    GridFixture fx;
    darvick::test::openFolders({fx.tree.path(), fx.tree.path("d")});
    // The first and the last belong to the user; the middle one to someone else.
    for (const std::string& f : {fx.files[0], fx.files[2]})
        ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
    auto commands = fx.commands();
    fx.log.answers = {Answer::Yes};
    ModalUser user([](TFrmFPrprty& d) {
        setModification(d, QDate(2024, 4, 1), QTime(9, 30, 0));
        child<QPushButton>(&d, "Button1")->click();
    });
    {
        // The scope ends the acting-as, so the stamps below are read back with the test's own
        // rights.
        darvick::test::ActingAsNobody nobody;
        ASSERT_TRUE(nobody.active());
        commands->FPropertySetExecute();
    }
    EXPECT_EQ(modified(fx.files[0]), localStamp(2024, 4, 1, 9, 30, 0));
    EXPECT_EQ(modified(fx.files[1]), fx.old);
    EXPECT_EQ(modified(fx.files[2]), localStamp(2024, 4, 1, 9, 30, 0));
    ASSERT_EQ(fx.log.errors.size(), 1u);
    // The dialog was shown for files[0], leaving files[1] and files[2] to the batch: of those 2,
    // files[1] was refused with EPERM, hence 1 of 2.
    EXPECT_EQ(fx.log.errors[0],
              QStringLiteral("一括処理の 2 件中 1 件はタイムスタンプを変更できませんでした\r\n"
                             "最初のファイル：") +
                  QString::fromStdString(fx.files[1]) + "\r\n" +
                  QString::fromLocal8Bit(std::strerror(EPERM)));
    EXPECT_EQ(fx.host.status.back(), QStringLiteral("タイムスタンプを変更できませんでした（2 件中 1 件）"));
}

// A long batch runs while the window goes on handling events: its progress window comes up, and its
// stop ends the batch before the next file.
TEST(FPropertySetExecute, LongBatchShowsItsProgressAndStops) {
    GridFixture fx;
    // One image under many names: each name is a file of its own to the batch, and its shooting date is
    // read every time.
    std::string photo = fx.tree.path("d/photo.jpg");
    darvick::test::makeJpeg(photo, "2023:04:01 12:34:56");
    constexpr int kRows = 4000;
    fx.host.list = PathList{};
    fx.host.cells.clear();
    for (int row = 1; row <= kRows; ++row) {
        std::string name = "p" + std::to_string(row) + ".jpg";
        std::string path = fx.tree.path("d/" + name);
        // Hard links share one inode, so 4000 entries need the data of one picture.
        std::filesystem::create_hard_link(photo, path);
        fx.host.list.append(path);
        fx.host.cells[{3, row}] = name;
    }
    // All kRows rows of the name column are selected.
    fx.host.selection = GridSelectionRange{1, kRows, 3};
    auto commands = fx.commands();
    fx.log.answers = {Answer::Yes};
    ModalUser user([](TFrmFPrprty& d) {
        child<QCheckBox>(&d, "CheckBox5")->setChecked(true);
        child<QPushButton>(&d, "Button1")->click();
    });
    int progressShown = 0;
    QTimer stopper;
    // Every millisecond the timer looks for the progress window as the active modal widget and
    // presses its stop, which works only while the batch keeps handling events.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (auto* progress = QApplication::activeModalWidget();
            progress && progress->objectName() == "StampBatchProgress") {
            ++progressShown;
            child<QPushButton>(progress, "StampBatchStop")->click();
        }
    });
    stopper.start(1);
    commands->FPropertySetExecute();
    EXPECT_GE(progressShown, 1);
    ASSERT_FALSE(fx.host.status.empty());
    // The dialog takes the first row, so the batch covers kRows - 1 files, and the stop leaves it
    // part way.
    EXPECT_TRUE(fx.host.status.back().startsWith(
        QStringLiteral("タイムスタンプの一括処理を中止しました（%1 件中 ").arg(kRows - 1)))
        << fx.host.status.back().toStdString();
    // A stop is not an error.
    EXPECT_TRUE(fx.log.errors.empty());
}

TEST(FPropertySetExecute, NoShowsTheNextDialogAndCancelEndsTheCommand) {
    GridFixture fx;
    auto commands = fx.commands();
    // No after the first file brings the dialog back for the second; Cancel at the next question
    // ends the command before the third.
    fx.log.answers = {Answer::No, Answer::Cancel};
    ModalUser user([](TFrmFPrprty& d) {
        setModification(d, QDate(2024, 4, 1), QTime(9, 30, 0));
        child<QPushButton>(&d, "Button1")->click();
    });
    commands->FPropertySetExecute();
    EXPECT_EQ(user.shown, 2);
    EXPECT_EQ(fx.log.questions.size(), 2u);
    EXPECT_EQ(modified(fx.files[1]), localStamp(2024, 4, 1, 9, 30, 0));
    // files[2] is never reached and keeps its old stamp.
    EXPECT_EQ(modified(fx.files[2]), fx.old);
}

TEST(FPropertySetExecute, ACellThatIsNotTheEntrysOwnNameEndsTheCommandSilently) {
    GridFixture fx;
    // Row 2 now names nothing, so it no longer matches its list entry.
    fx.host.cells[{3, 2}] = "";
    auto commands = fx.commands();
    fx.log.answers = {Answer::Yes};
    ModalUser user([](TFrmFPrprty& d) {
        setModification(d, QDate(2024, 4, 1), QTime(9, 30, 0));
        child<QPushButton>(&d, "Button1")->click();
    });
    commands->FPropertySetExecute();
    EXPECT_EQ(user.shown, 1);
    // files[2] is untouched too: the bad cell ends the whole command, not just its row.
    EXPECT_EQ(modified(fx.files[1]), fx.old);
    EXPECT_EQ(modified(fx.files[2]), fx.old);
    EXPECT_TRUE(fx.log.messages.empty());

    // The folder column names no entry of its own: nothing at all.
    fx.host.selection = GridSelectionRange{1, 3, 2};
    commands->FPropertySetExecute();
    EXPECT_EQ(user.shown, 1);
}

TEST(FPropertySetExecute, AnUnreadableEntryShowsTheSystemErrorOnTheSearchTab) {
    TempTree t;
    FakeHost host;
    PromptLog log;
    host.list.append(t.path("vanished.txt"));
    // The tab keeps its default, and the only list entry, a file that never existed, is selected.
    host.selected = 0;
    FileCommands commands(host, std::make_unique<ScriptedPrompts>(log));
    commands.FPropertySetExecute();
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(log.errors[0].endsWith(QString::fromStdString(t.path("vanished.txt"))));
}

TEST(OpenWithExecute, OpensGridRowsOneByOneWithAQuestionBetween) {
    GridFixture fx;
    auto commands = fx.commands();
    // Each open is followed by the question: Yes goes on, and No ends the command after the second
    // file.
    fx.log.answers = {Answer::Yes, Answer::No};
    commands->OpenWithExecute();
    EXPECT_EQ(fx.log.opened, (std::vector<std::string>{fx.files[0], fx.files[1]}));
    EXPECT_EQ(fx.log.questions,
              std::vector<QString>(2, QStringLiteral("引続き選択カラムデータを開きますか?")));

    // A failure is reported and the next row is still offered.
    fx.log = {};
    fx.log.openSucceeds = false;
    fx.log.answers = {Answer::Yes, Answer::Yes};
    commands->OpenWithExecute();
    // Both Yes answers move on even after failures, so all three rows are tried, and each failure
    // gets the same message.
    EXPECT_EQ(fx.log.opened.size(), 3u);
    EXPECT_EQ(fx.log.messages, std::vector<QString>(3, QStringLiteral("プログラムが起動できませんでした")));

    fx.log = {};
    // On tab 1, only the selected list entry is opened and no question follows.
    fx.host.tab = 1;
    fx.host.selected = 2;
    commands->OpenWithExecute();
    EXPECT_EQ(fx.log.opened, std::vector<std::string>{fx.files[2]});
    EXPECT_TRUE(fx.log.questions.empty());
}

TEST(TreePathSetExecute, SetsThePathFieldsFromTheSelectedEntry) {
    TempTree t;
    FakeHost host;
    PromptLog log;
    std::string file = t.file("dir/report.txt");
    host.list.append(file);
    host.list.append(t.path("dir/gone.txt"));
    FileCommands commands(host, std::make_unique<ScriptedPrompts>(log));

    host.selected = 0;
    log.answers = {Answer::Yes};
    // Yes sets path, name and parent from the selected entry.
    commands.TreePathSetExecute();
    ASSERT_TRUE(host.pathFields);
    EXPECT_EQ(host.pathFields->path, file);
    EXPECT_EQ(host.pathFields->name, "report.txt");
    EXPECT_EQ(host.pathFields->parent, t.path("dir"));
    EXPECT_EQ(log.questions[0], QStringLiteral("選択Path:\r\n") + QString::fromStdString(file) +
                                    QStringLiteral("\r\nを探索パスに設定しますか?"));

    host.selected = 1;
    log.answers = {Answer::Yes};
    commands.TreePathSetExecute();
    EXPECT_EQ(host.pathFields->path, t.path("dir/gone.txt"));
    // For an entry that no longer exists, the path is set but no name.
    EXPECT_FALSE(host.pathFields->name);

    host.pathFields.reset();
    log.answers = {Answer::No};
    // No leaves the fields unset, and on tab 2 the command sets nothing even after a Yes.
    commands.TreePathSetExecute();
    host.tab = 2;
    log.answers = {Answer::Yes};
    commands.TreePathSetExecute();
    EXPECT_FALSE(host.pathFields);
}
