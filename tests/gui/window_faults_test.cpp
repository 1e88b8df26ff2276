// The main window when things go wrong under it: search roots that are no readable folder, saves that
// can't be written or are no ordinary file, a workbook whose folder goes away, list files with bytes that are
// not UTF-8.

#include "window_fixture.h"

#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "grid/gui/grid_commands.h"
#include "platform/dir_listing.h"
#include "settings/list_file.h"
#include "transfer/gui/transfer_commands.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace darvick;
using darvick::test::readFile;
using darvick::test::WindowWorld;
namespace fs = std::filesystem;

namespace {

// Gives each test a shown main window inside its own WindowWorld. The world is declared before the
// window, so the window is destroyed first and closes while the world's message hook and
// environment are still in place. The helpers trigger a command and wait for that command's
// finished signal.
struct Window {
    WindowWorld world;
    std::unique_ptr<TFrmNomvar> w;

    Window() {
        w = world.open();
        w->show();
    }
    // Puts the root into the location combo box and also passes it to splitLocation, so that the
    // combo box and the search conditions hold the same path before a walk.
    void setRoot(const std::string& root) {
        w->controls().ComboBox5->setEditText(QString::fromStdString(root));
        w->searchConditions()->splitLocation(QString::fromStdString(root));
    }
    // The spy is made before the trigger so that it also records a walk that finishes inside
    // trigger() itself. In that case count() is already above zero. Otherwise the helper waits up
    // to 20 seconds and returns false if the wait runs out.
    bool walk() {
        QSignalSpy done(w->treeWalk(), &ui::TreeWalkCommand::walkFinished);
        w->actions().BrowsTree->trigger();
        return done.count() > 0 || done.wait(20000);
    }
    bool expand() {
        // Finds the grid commands object by its object name, then waits on its expansionFinished
        // signal in the same way as walk().
        auto* commands = w->findChild<gridgui::GridCommands*>("GridCommands");
        QSignalSpy done(commands, &gridgui::GridCommands::expansionFinished);
        w->actions().TrnsGrid->trigger();
        return done.count() > 0 || done.wait(20000);
    }
    bool transfer() {
        auto* commands = w->findChild<transfergui::TransferCommands*>("TransferCommands");
        QSignalSpy done(commands, &transfergui::TransferCommands::transferFinished);
        w->actions().TrnsBook->trigger();
        return done.count() > 0 || done.wait(20000);
    }
    // Edit4 holds the walk's entry count as text, which is why the tests compare it with strings
    // such as "1" and "0".
    QString count() const { return w->controls().Edit4->text(); }
    bool enabled(const char* a) const { return test::namedCommand(*w, a)->isEnabled(); }
};

// A read-only view of a folder, refused even to root; gone at the end of the test.
struct ReadOnlyMount {
    std::string at;
    bool ok = false;
    // Bind-mounts the folder onto itself, then remounts that bind read-only. On Linux, MS_RDONLY
    // is ignored when given with the first MS_BIND, so it takes two steps. Both calls need
    // privilege, so ok stays false where they are refused.
    explicit ReadOnlyMount(std::string folder) : at(std::move(folder)) {
        ok = mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        // If the read-only remount fails, the plain bind is detached again, so the folder stays as
        // it was and ok reports false.
        if (ok && mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            umount2(at.c_str(), MNT_DETACH);
            ok = false;
        }
    }
    // Unmounts only what this object mounted. MNT_DETACH lets the unmount go through even if
    // something still has a file open under it.
    ~ReadOnlyMount() {
        if (ok)
            umount2(at.c_str(), MNT_DETACH);
    }
};

// Should a save ever open a pipe again, its open waits for a reader: after a while this becomes that
// reader, so the test fails instead of hanging.
class PipeWatchdog {
public:
    // The thread starts in the initializer list, and thread_ is the last member declared. So
    // pipe_, the mutex, the condition variable and both flags are already built when watch() first
    // runs.
    explicit PipeWatchdog(std::string pipe) : pipe_(std::move(pipe)), thread_([this] { watch(); }) {}
    // done_ is set under the lock and then notified, so watch() wakes from either of its waits.
    // The join means no thread outlives the object.
    ~PipeWatchdog() {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Read under the same mutex that watch() writes fired_ under.
    bool fired() {
        std::lock_guard lock(m_);
        return fired_;
    }

private:
    // Waits up to 15 seconds for the destructor. If done_ is set first, it returns without ever
    // touching the pipe.
    void watch() {
        std::unique_lock lock(m_);
        if (cv_.wait_for(lock, std::chrono::seconds(15), [this] { return done_; }))
            return;
        fired_ = true;
        // Opening a FIFO for reading with O_NONBLOCK succeeds even with no writer. Once a reader
        // exists, a writer blocked in its own open() can go on.
        int fd = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buf[4096];
        // Every 20 ms it drains what has been written, so a writer never blocks on a full pipe.
        // wait_for releases the lock during each pause, so fired() and the destructor can get in.
        while (!cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; }))
            while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
            }
        if (fd >= 0)
            ::close(fd);
    }

    std::string pipe_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false, fired_ = false;
    std::thread thread_;
};

} // namespace

// Each root is either not a folder or a folder whose listing is refused. Each walk must finish,
// report its count and status, and leave the window ready for the next walk.
TEST(WindowFaults, RootsThatAreNoReadableFolderEndTheWalk) {
    Window t;
    t.world.tree.file("shut/a.txt");
    ASSERT_EQ(mkfifo(t.world.tree.path("pipe").c_str(), 0600), 0);
    fs::create_symlink(t.world.tree.path("gone"), t.world.tree.path("dangling"));
    struct Case {
        std::string root;
        QString count;
        QString status;
    };
    // A root that is no folder counts as one entry with the completed status. Only the refused
    // folder gives a count of "0" and the other status.
    const Case cases[] = {
        // A pipe is an entry like a file and is never opened; the walk can't wait for a writer.
        {t.world.tree.path("pipe"), "1", "ツリー探索が完了しました"},
        {"/dev/null", "1", "ツリー探索が完了しました"},
        {t.world.tree.path("dangling"), "1", "ツリー探索が完了しました"},
        {t.world.tree.path("shut"), "0", "探索データはありません"},
    };
    // Root reads every folder: the unreadable one is made so at the listing.
    ui::TreeWalkCommand::Options options;
    // The suffix match hits only the "shut" folder, whether it is the root itself or met during a
    // walk.
    options.refuseListing = [](std::string_view p) { return p.ends_with("/shut"); };
    t.w->treeWalk()->setOptions(options);
    // Each root is tried with and without level-by-level copying (CheckBox9). The checkbox is set
    // through its "checked" property.
    for (bool levelCopy : {false, true}) {
        t.w->controls().CheckBox9->setProperty("checked", levelCopy);
        for (const auto& c : cases) {
            t.setRoot(c.root);
            ASSERT_TRUE(t.walk()) << c.root;
            EXPECT_EQ(t.count(), c.count) << c.root;
            EXPECT_EQ(t.w->statusText(), c.status) << c.root;
            // After each walk, both the walk command and the lower panel must be enabled again, or
            // the next case could not start from the same window.
            EXPECT_TRUE(t.enabled("BrowsTree")) << c.root;
            EXPECT_TRUE(t.w->controls().Panel10->isEnabled()) << c.root;
        }
    }
    // None of these roots may raise a message box. The list is joined into the failure text so any
    // box that did appear can be seen.
    EXPECT_TRUE(t.world.messages.isEmpty()) << t.world.messages.join("\n").toStdString();
}

// The walk and the expansion give both the tree-list saves and the grid saves some data. Each
// target then makes the write fail in a different way: /dev/full refuses writes, a path under a
// missing folder can't be created, and an existing file lies under a read-only mount.
TEST(WindowFaults, SavesThatCannotBeWrittenSaySoAndChangeNothing) {
    Window t;
    t.world.tree.file("t/a.txt");
    t.setRoot(t.world.tree.path("t"));
    ASSERT_TRUE(t.walk());
    ASSERT_TRUE(t.expand());
    std::string folder = t.world.tree.folder("out");
    std::string old = t.world.tree.file("out/old.txt", "old");
    // Mounted only after old.txt is written, so the file is inside the read-only view.
    ReadOnlyMount ro(folder);

    struct Case {
        const char* action;
        std::string target;
        bool needsMount;
    };
    const Case cases[] = {
        {"TreeListSave", "/dev/full", false},
        {"TreeListSaveWD", t.world.tree.path("missing/list.txt"), false},
        {"TreeListSave", old, true},
        {"GridSave", "/dev/full", false},
        {"GridSaveWD", old, true},
    };
    for (const auto& c : cases) {
        if (c.needsMount && !ro.ok)
            continue; // no read-only mount here; the other targets still fail
        t.world.messages.clear();
        t.world.saveAs = QString::fromStdString(c.target);
        // A sentinel set before each save, so a failed save that changed the remembered folder
        // would show.
        t.w->runState().datPath = "/kept/";
        test::namedCommand(*t.w, c.action)->trigger();
        // Every failing save must report exactly one message, and the old file's content must stay
        // "old".
        ASSERT_EQ(t.world.messages.size(), 1) << c.action << " " << c.target;
        EXPECT_FALSE(t.world.messages[0].isEmpty());
        EXPECT_EQ(readFile(old), "old") << c.action;
        if (QString(c.action).startsWith("TreeList")) {
            EXPECT_EQ(t.w->runState().datPath, "/kept/") << c.action; // a failed save keeps the folder
        }
    }
    // Exactly one entry, old.txt, must remain in the folder once all the cases have run.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1u); // nothing half-written beside the old file
    // A failed save must not create the folder it was asked to write into.
    EXPECT_FALSE(fs::exists(t.world.tree.path("missing")));
}

// A FIFO, a character device and a symlink to the FIFO must each be refused with the "not an
// ordinary file" message, which names the chosen path. No save may open any of them.
TEST(WindowFaults, PipesAndDevicesAreRefusedAsSaveTargets) {
    Window t;
    t.world.tree.file("t/a.txt");
    t.setRoot(t.world.tree.path("t"));
    ASSERT_TRUE(t.walk());
    ASSERT_TRUE(t.expand());
    const std::string pipe = t.world.tree.path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string link = t.world.tree.path("link.csv");
    fs::create_symlink(pipe, link);
    // Made after the pipe exists, so that after 15 seconds it can open the pipe and release a save
    // blocked in open().
    PipeWatchdog watchdog(pipe);

    struct Case {
        const char* action;
        std::string target;
    };
    const Case cases[] = {
        {"TreeListSave", pipe},
        {"TreeListSaveWD", "/dev/null"},
        {"GridSave", pipe},
        {"GridSaveWD", link},
    };
    for (const auto& c : cases) {
        t.world.messages.clear();
        t.world.saveAs = QString::fromStdString(c.target);
        t.w->runState().datPath = "/kept/";
        test::namedCommand(*t.w, c.action)->trigger();
        // Checked before the message count: a save that opened the pipe could only have returned
        // because the watchdog read from it.
        ASSERT_FALSE(watchdog.fired()) << c.action << ": the save opened the pipe";
        ASSERT_EQ(t.world.messages.size(), 1) << c.action << " " << c.target;
        EXPECT_EQ(t.world.messages[0],
                  "ファイルを保存できませんでした\n「" + t.world.saveAs + "」は通常のファイルではありません");
        EXPECT_EQ(t.w->runState().datPath, "/kept/") << c.action;
        // The walk, the expansion and the save command just used must all stay usable after the
        // refusal.
        for (const char* a : {"BrowsTree", "TrnsGrid", c.action})
            EXPECT_TRUE(t.enabled(a)) << c.action << " " << a;
    }
    // lstat, not stat, so the pipe itself is inspected. It must still be a FIFO, not replaced by a
    // regular file.
    struct stat st {};
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(WindowFaults, WorkbookFolderGoneAfterTheDialogLeavesTheWindowUsable) {
    Window t;
    t.world.tree.file("t/a.txt");
    t.world.tree.file("t/b/c.txt");
    t.setRoot(t.world.tree.path("t"));
    ASSERT_TRUE(t.walk());
    ASSERT_TRUE(t.expand());
    // prgNum 1 is the value the MSExcel choice sets in the window tests, so the transfer runs with
    // that application chosen.
    t.w->runState().prgNum = 1;

    QStringList messages;
    std::string chosen = t.world.tree.path("chosen");
    int dialogs = 0;
    QStringList opened;
    // Replaces the world's hook. The first save dialog creates the chosen folder, removes it, and
    // then answers with a file inside it; the second answers empty. The lambdas capture locals by
    // reference, so the hook is cleared again before those locals go away.
    ui::setMessageHook({[&](ui::MessageKind, const QString& text) {
                            messages << text;
                            return ui::Reply::Ok;
                        },
                        [&](const ui::SaveDialogRequest&) {
                            ++dialogs;
                            if (dialogs == 2)
                                return QString(); // the second time the user cancels
                            fs::create_directories(chosen);
                            fs::remove_all(chosen); // gone between the answer and the write
                            return QString::fromStdString(chosen + "/book.xlsx");
                        },
                        [&](const QString& path) { opened << path; }});
    ASSERT_TRUE(t.transfer());
    ASSERT_EQ(messages.size(), 1);
    // The first transfer must end in one message and a failure status. The spreadsheet close
    // command stays off, while the transfer, expansion and walk commands stay on.
    EXPECT_TRUE(messages[0].startsWith("ブックを保存できませんでした")) << messages[0].toStdString();
    EXPECT_TRUE(t.w->statusText().contains("保存できませんでした")) << t.w->statusText().toStdString();
    EXPECT_FALSE(t.enabled("CloseSpreadSht"));
    for (const char* a : {"TrnsBook", "TrnsGrid", "BrowsTree"})
        EXPECT_TRUE(t.enabled(a)) << a;
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_TRUE(opened.isEmpty()); // nothing handed to the desktop as if it had been saved

    // The window goes on: the next transfer asks again.
    ASSERT_TRUE(t.transfer());
    // The cancelled second dialog adds no message, and the transfer command stays enabled.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(t.enabled("TrnsBook"));
    // Clears the hook while messages, chosen, dialogs and opened are still alive. Without this,
    // the window closing later could call into captures that are already gone.
    ui::setMessageHook({});
}

TEST(WindowFaults, ListEntriesThatAreNotUtf8SurviveTheClose) {
    WindowWorld world;
    const std::string data = world.dataFolder();
    // Shift_JIS and Latin-1 entries, as older tools may have left them.
    const std::vector<std::string> targets = {"\x8E\xCA\x90\x5E*", "*.txt", "caf\xE9"};
    // The first history entry is a real folder whose name holds the same non-UTF-8 byte as the
    // last target.
    const std::vector<std::string> history = {world.tree.folder("caf\xE9"), "/srv"};
    ASSERT_TRUE(writeListFile(data + "$Target_Name.Txt", targets));
    ASSERT_TRUE(writeListFile(data + "$SearchFilePath.Txt", history));
    // The raw bytes are kept so the file can be compared byte for byte after a close that rewrites
    // the lists.
    const std::string targetBytes = readFile(data + "$Target_Name.Txt");
    {
        auto w = world.open();
        w->show();
        // Closing the window writes the lists back. Here nothing was changed, so both files must
        // read back unchanged.
        w->close();
    }
    EXPECT_EQ(readFile(data + "$Target_Name.Txt"), targetBytes);
    EXPECT_EQ(readListFile(data + "$SearchFilePath.Txt"), history);

    // An entry added by the user joins them; the old ones keep their bytes.
    {
        auto w = world.open();
        w->show();
        // Appends one mask to list 0. The expected file is the old entries, in order and
        // unchanged, followed by the new one.
        QStringList masks = w->searchConditions()->masks(0);
        masks << "新規*";
        w->searchConditions()->setMasks(0, masks);
        w->close();
    }
    std::vector<std::string> want = targets;
    want.push_back("新規*");
    EXPECT_EQ(readListFile(data + "$Target_Name.Txt"), want);
}
