// The workbook's save target going bad between the save dialog and the write: the folder removed,
// made read-only, a folder where the file should go, a disk that is full. One message, nothing opened,
// nothing left half-written, an older book kept.

#include "support/temp_tree.h"
#include "support/xlsx_dump.h"
#include "transfer/driver.h"
#include "transfer/excel/excel_backend.h"
#include "transfer/sheet_layout.h"
#include "transfer/transfer_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace darvick::transfer;
using darvick::test::readFile;
using darvick::test::TempTree;
namespace fs = std::filesystem;

namespace {

struct Recorder : TransferObserver {
    std::vector<std::string> messages, statuses;
    void status(std::string_view text) override { statuses.emplace_back(text); }
    void message(std::string_view text) override { messages.emplace_back(text); }
};

// A table of n rows below the search root /data.
VectorTable table(std::size_t n) {
    std::vector<std::vector<std::string>> rows{{"s/n", "D/F", "1st", "2nd", "3rd"}};
    std::vector<std::string> links;
    for (std::size_t i = 1; i <= n; ++i) {
        rows.push_back(
            {std::to_string(i), "F", "/", "data", "file" + std::to_string(i) + std::string(40, 'x')});
        links.push_back("/data/file" + std::to_string(i));
    }
    return VectorTable(std::move(rows), std::move(links));
}

// Mounts a small file system, or a read-only view of a folder, for one test; gone at its end.
class Mount {
public:
    static std::unique_ptr<Mount> tmpfs(const std::string& at, const char* size) {
        if (mount("darvick-test", at.c_str(), "tmpfs", 0, size) != 0)
            return nullptr;
        return std::unique_ptr<Mount>(new Mount(at));
    }
    static std::unique_ptr<Mount> readOnly(const std::string& at) {
        if (mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return nullptr;
        auto m = std::unique_ptr<Mount>(new Mount(at));
        if (mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return nullptr;
        return m;
    }
    ~Mount() { umount2(at_.c_str(), MNT_DETACH); }

private:
    explicit Mount(std::string at) : at_(std::move(at)) {}
    std::string at_;
};

struct SaveRun {
    TransferOutcome outcome;
    Recorder observer;
    bool opened = false;
};

SaveRun transferTo(const VectorTable& t, const std::function<std::optional<std::string>()>& choose,
                   bool links = false) {
    SaveRun run;
    TransferContext ctx;
    ctx.table = &t;
    ctx.options.columnPos = 0;
    ctx.options.rowPos = 0;
    ctx.options.titleRow = -1;
    ctx.options.hyperlinks = links;
    ctx.searchRoot = "/data";
    ctx.pathField = "/data";
    ctx.parentField = "/";
    ctx.rowCountField = t.rowCount() - 1;
    ctx.dateLine = dateLineText();
    ctx.observer = &run.observer;
    FileHooks hooks;
    hooks.chooseFile = [&](const std::string&, const std::string&) { return choose(); };
    hooks.openFile = [&](const std::string&) { run.opened = true; };
    excel::ExcelBackend backend(std::move(hooks));
    run.outcome = runTransfer(backend, ctx);
    return run;
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

void expectFailedOnce(const SaveRun& r, const char* what) {
    EXPECT_EQ(r.outcome, TransferOutcome::FinishFailed) << what;
    ASSERT_EQ(r.observer.messages.size(), 1u) << what;
    EXPECT_EQ(r.observer.messages[0].rfind("ブックを保存できませんでした", 0), 0u) << r.observer.messages[0];
    EXPECT_FALSE(r.opened) << what;
    // The last word in the status line is not that the transfer is still under way or went through.
    ASSERT_FALSE(r.observer.statuses.empty()) << what;
    EXPECT_NE(r.observer.statuses.back().find("保存できませんでした"), std::string::npos)
        << r.observer.statuses.back();
}

} // namespace

TEST(ExcelFaults, FolderRemovedAfterTheDialog) {
    TempTree t;
    VectorTable small = table(3);
    SaveRun r = transferTo(small, [&]() -> std::optional<std::string> {
        std::string folder = t.folder("chosen");
        std::string file = folder + "/book.xlsx";
        fs::remove_all(folder); // after the user picked it, before anything is written
        return file;
    });
    expectFailedOnce(r, "removed");
    EXPECT_EQ(names(t.path()), std::vector<std::string>{});
}

TEST(ExcelFaults, TargetThatIsAFolder) {
    TempTree t;
    t.file("book.xlsx/inside.txt", "kept");
    VectorTable small = table(3);
    SaveRun r = transferTo(small, [&] { return std::optional<std::string>(t.path("book.xlsx")); });
    expectFailedOnce(r, "folder");
    EXPECT_EQ(readFile(t.path("book.xlsx/inside.txt")), "kept");
    EXPECT_EQ(names(t.path()), std::vector<std::string>{"book.xlsx"});
}

TEST(ExcelFaults, APipeOfThatNameIsRefusedNotReplaced) {
    TempTree t;
    ASSERT_EQ(mkfifo(t.path("book.xlsx").c_str(), 0600), 0);
    VectorTable small = table(3);
    SaveRun r = transferTo(small, [&] { return std::optional<std::string>(t.path("book.xlsx")); });
    expectFailedOnce(r, "pipe");
    EXPECT_NE(r.observer.messages[0].find("通常のファイルではありません"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(lstat(t.path("book.xlsx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names(t.path()), std::vector<std::string>{"book.xlsx"});
}

TEST(ExcelFaults, ReadOnlyFolderKeepsTheOlderBook) {
    TempTree t;
    std::string folder = t.folder("ro");
    t.file("ro/book.xlsx", "an older book");
    // A read-only mount refuses even root, which these tests run as.
    auto ro = Mount::readOnly(folder);
    if (!ro)
        GTEST_SKIP() << "cannot make a read-only mount here (" << std::strerror(errno) << ")";
    VectorTable small = table(3);
    SaveRun r = transferTo(small, [&] { return std::optional<std::string>(folder + "/book.xlsx"); });
    expectFailedOnce(r, "read-only");
    EXPECT_EQ(readFile(folder + "/book.xlsx"), "an older book");
    EXPECT_EQ(names(folder), std::vector<std::string>{"book.xlsx"});
}

TEST(ExcelFaults, FullDiskKeepsTheOlderBookAndLeavesNoPart) {
    TempTree t;
    std::string folder = t.folder("disk");
    auto disk = Mount::tmpfs(folder, "size=64k");
    if (!disk)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    std::ofstream(folder + "/book.xlsx") << "an older book";
    VectorTable big = table(20000); // about a megabyte of cells: far more than the disk holds
    SaveRun r = transferTo(big, [&] { return std::optional<std::string>(folder + "/book.xlsx"); });
    expectFailedOnce(r, "full");
    EXPECT_EQ(readFile(folder + "/book.xlsx"), "an older book");
    EXPECT_EQ(names(folder), std::vector<std::string>{"book.xlsx"});
}

// A sheet's links are its last parts to be written: a disk with room for the book without its links but
// not with them.
TEST(ExcelFaults, FullDiskWhileLinksArePlacedKeepsTheOlderBook) {
    TempTree t;
    VectorTable big = table(20000);
    auto sizeOf = [&](bool links) {
        const std::string file = t.path(links ? "linked.xlsx" : "plain.xlsx");
        EXPECT_EQ(transferTo(
                      big, [&] { return std::optional<std::string>(file); }, links)
                      .outcome,
                  TransferOutcome::Completed);
        return fs::file_size(file);
    };
    const std::uintmax_t page = 4096, plain = sizeOf(false), linked = sizeOf(true);
    ASSERT_GT(linked, plain + 8 * page);
    std::string folder = t.folder("disk");
    // The older book's page, the book without links, and half of what the links add.
    const std::string size =
        "size=" + std::to_string(page + (plain + page - 1) / page * page + (linked - plain) / 2);
    auto disk = Mount::tmpfs(folder, size.c_str());
    if (!disk)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    std::ofstream(folder + "/book.xlsx") << "an older book";
    SaveRun r = transferTo(
        big, [&] { return std::optional<std::string>(folder + "/book.xlsx"); }, true);
    expectFailedOnce(r, "full while linking");
    ASSERT_FALSE(r.observer.messages.empty());
    EXPECT_NE(r.observer.messages[0].find(folder + "/book.xlsx: " + std::strerror(ENOSPC)), std::string::npos)
        << r.observer.messages[0];
    EXPECT_EQ(readFile(folder + "/book.xlsx"), "an older book");
    EXPECT_EQ(names(folder), std::vector<std::string>{"book.xlsx"});
}

TEST(ExcelFaults, NamesThatAreNotUtf8GiveAReadableBookAndLinksToTheRealBytes) {
    TempTree t;
    VectorTable odd({{"s/n", "D/F", "1st", "2nd", "3rd"}, {"1", "F", "/", "caf\xE9", "\xFF\xFE.txt"}},
                    {"/caf\xE9/\xFF\xFE.txt"});
    SaveRun r = [&] {
        SaveRun run;
        TransferContext ctx;
        ctx.table = &odd;
        ctx.options.columnPos = 0;
        ctx.options.rowPos = 0;
        ctx.options.titleRow = -1;
        ctx.options.hyperlinks = true;
        ctx.searchRoot = "/";
        ctx.pathField = "/";
        ctx.parentField = "/";
        ctx.rowCountField = 1;
        ctx.dateLine = dateLineText();
        ctx.observer = &run.observer;
        FileHooks hooks;
        hooks.chooseFile = [&](const std::string&, const std::string&) {
            return std::optional<std::string>(t.path("book.xlsx"));
        };
        excel::ExcelBackend backend(std::move(hooks));
        run.outcome = runTransfer(backend, ctx);
        return run;
    }();
    ASSERT_EQ(r.outcome, TransferOutcome::Completed);
    // An independent reader opens it: the texts carry U+FFFD where a byte was no UTF-8, the link keeps
    // every byte of the name.
    std::string dump = darvick::test::xlsxDump(t.path("book.xlsx"));
    EXPECT_NE(dump.find("'caf\xEF\xBF\xBD'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("'\xEF\xBF\xBD\xEF\xBF\xBD.txt'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("link=file:///caf%E9/%FF%FE.txt"), std::string::npos) << dump;
}
