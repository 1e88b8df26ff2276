// darvick-cli sheet -o OUT.ods: the file read back by the office converting it, and a run whose office
// dies on the way.

#include "calc_test_support.h"

#include "grid/grid.h"
#include "platform/path_rules.h"
#include "platform/url_text.h"
#include "transfer/sheet_layout.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace darvick::calc::test {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    pid_t pid = -1;
    int err = -1; // read end of the program's stderr
    std::string stderrText;
    int status = -1;

    // Starts darvick-cli with its cache folder (and so the office's work folders) in cache, in folder
    // cwd when one is given.
    CliRun(const std::vector<std::string>& args, const std::string& cache, const std::string& cwd = {}) {
        std::vector<std::string> argv{DARVICK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> av;
        for (auto& a : argv)
            av.push_back(a.data());
        av.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0)
                env.emplace_back(*e);
        env.push_back("XDG_CACHE_HOME=" + cache);
        std::vector<char*> ev;
        for (auto& e : env)
            ev.push_back(e.data());
        ev.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data());
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        err = fds[0];
    }
    // Reads stderr until text appears (true) or the program closes it (false).
    bool waitFor(const std::string& text) {
        char buf[4096];
        while (stderrText.find(text) == std::string::npos) {
            ssize_t n = read(err, buf, sizeof buf);
            if (n <= 0)
                return false;
            stderrText.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // The exit code; a program ended by a signal gives -signal.
    int finish() {
        waitFor("\x01never");
        close(err);
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
    }
};

// A file below /proc; empty when its process ended meanwhile.
std::string procFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    if (fd >= 0)
        close(fd);
    return text;
}

// Every sheet of an .ods as CSV lines, by sheet name, as the office itself reads the file.
std::map<std::string, std::vector<std::string>> sheetsAsCsv(const std::string& ods) {
    std::string out = workFolder().path("csv-" + std::to_string(getpid()));
    fs::remove_all(out);
    std::string cmd =
        "/usr/lib/libreoffice/program/soffice -env:UserInstallation=" +
        fileUrlOf(workFolder().path("convert-profile")) +
        " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,"
        "false,false,-1' --outdir '" +
        out + "' '" + ods + "' >/dev/null 2>&1";
    std::map<std::string, std::vector<std::string>> sheets;
    if (std::system(cmd.c_str()) != 0)
        return sheets;
    std::string stem = fs::path(ods).stem().string() + "-";
    for (const auto& f : fs::directory_iterator(out)) {
        std::string name = f.path().stem().string().substr(stem.size());
        std::istringstream in(darvick::test::readFile(f.path().string()));
        for (std::string line; std::getline(in, line);)
            sheets[name].push_back(line);
    }
    return sheets;
}

TEST(CalcCli, WritesTheOdsWithSplitSheetsAndLinks) {
    darvick::test::TempTree t;
    t.file("Archive/Invoices/2023.csv", "x");
    t.file("Archive/readme.txt", "y");
    std::string root = t.path("Archive");
    std::string level = std::to_string(paths::splitLevels(root).size()); // the level of "Archive"
    std::string ods = t.path("out.ods");
    CliRun run({"sheet", root, "--what", "both", "--layout", "branch", "--split", level, "--links", "abs",
                "-o", ods},
               t.path("cache"));
    ASSERT_EQ(run.finish(), 0) << run.stderrText;
    EXPECT_TRUE(fs::is_empty(t.path("cache/Velmoran/Darvick/office"))) << "the office's folder stayed";

    auto sheets = sheetsAsCsv(ods);
    ASSERT_EQ(sheets.size(), 2u);
    std::string date = transfer::dateLineText();
    auto expanded = sheets[transfer::cleanSheetName(root)];
    ASSERT_EQ(expanded.size(), 6u) << expanded[0];
    EXPECT_EQ(expanded[2].substr(0, 7), ",1,D,/,");
    EXPECT_NE(expanded[2].find(",Archive,Invoices,"), std::string::npos) << expanded[2];
    EXPECT_NE(expanded[3].find(",└──,2023.csv"), std::string::npos) << expanded[3];
    EXPECT_NE(expanded[4].find(",└─,readme.txt,"), std::string::npos) << expanded[4];
    EXPECT_EQ(expanded[5].substr(0, date.size() + 1), "," + date);

    auto split = sheets["Archive"];
    ASSERT_EQ(split.size(), 6u);
    EXPECT_EQ(split[1].substr(0, 5), ",s/n,");
    EXPECT_EQ(split[2], ",1,Archive,Invoices,");
    EXPECT_EQ(split[3], ",2,,└──,2023.csv");
    EXPECT_EQ(split[4], ",3,└─,readme.txt,");

    // The rows went through import files: nothing in the document refers to them, and the cells carry
    // no number format, as cells written one by one.
    std::string xml = contentXml(ods);
    ASSERT_NE(xml.find("readme.txt"), std::string::npos);
    EXPECT_EQ(xml.find("table:table-source"), std::string::npos);
    EXPECT_EQ(xml.find("part.csv"), std::string::npos);
    EXPECT_EQ(xml.find("number:text-style"), std::string::npos);
}

// The process group of the office whose work folder lies below folder.
pid_t officeGroupBelow(const std::string& folder) {
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string cmdline = procFile(std::string("/proc/") + e->d_name + "/cmdline");
        if (cmdline.find("soffice.bin") != std::string::npos && cmdline.find(folder) != std::string::npos)
            found = getpgid(std::atoi(e->d_name));
    }
    if (proc)
        closedir(proc);
    return found;
}

// A root named relative to the working folder: absolute links still name the entries themselves,
// wherever the document is read, with split sheets and without, and the root link still finds the
// root and its parent.
TEST(CalcCli, AbsoluteLinksOfARelativeRootNameTheEntries) {
    darvick::test::TempTree t;
    t.file("r/sub/a b.txt");
    auto href = [](const std::string& path) {
        return "xlink:href=\"file://" + paths::percentEncoded(path) + "\"";
    };
    for (const std::vector<std::string>& split : {std::vector<std::string>{}, {"--split", "2"}}) {
        std::vector<std::string> args = {"sheet", "./r",         "--what", "both",           "--links",
                                         "abs",   "--root-link", "-o",     t.path("out.ods")};
        args.insert(args.end(), split.begin(), split.end());
        CliRun run(args, t.path("cache"), t.path());
        ASSERT_EQ(run.finish(), 0) << run.stderrText;
        const std::string xml = contentXml(t.path("out.ods"));
        for (const std::string& path : {t.path("r/sub/a b.txt"), t.path("r/sub"), t.path("r"), t.path()})
            EXPECT_NE(xml.find(href(path)), std::string::npos) << split.size() << " " << path << "\n" << xml;
        EXPECT_EQ(xml.find("xlink:href=\"\""), std::string::npos) << split.size();
    }
}

// Relative links of a root named by its bare name start at the working folder, where the document is
// stored.
TEST(CalcCli, RelativeLinksOfABareRootStartAtTheWorkingFolder) {
    darvick::test::TempTree t;
    t.file("r/sub/a.txt");
    CliRun run({"sheet", "r", "--what", "both", "--links", "rel", "-o", t.path("out.ods")}, t.path("cache"),
               t.path());
    ASSERT_EQ(run.finish(), 0) << run.stderrText;
    const std::string xml = contentXml(t.path("out.ods"));
    for (const char* target : {"../r/sub", "../r/sub/a.txt"})
        EXPECT_NE(xml.find(std::string("xlink:href=\"") + target + "\""), std::string::npos) << target << "\n"
                                                                                             << xml;
}

TEST(CalcCli, AnOfficeThatDiesLeavesNoFileAndExitsWithOne) {
    darvick::test::TempTree t;
    for (int i = 0; i < 1500; ++i)
        t.file("r/f" + std::to_string(i) + ".txt");
    std::string ods = t.path("out.ods");
    CliRun run({"sheet", t.path("r"), "--links", "abs", "--progress", "-o", ods}, t.path("cache"));
    ASSERT_TRUE(run.waitFor("展開データを転送中です")) << run.stderrText;
    pid_t group = officeGroupBelow(t.path("cache"));
    ASSERT_GT(group, 0);
    ::kill(-group, SIGKILL);
    EXPECT_EQ(run.finish(), 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find(kOfficeGoneText), std::string::npos) << run.stderrText;
    for (const auto& f : fs::directory_iterator(t.path()))
        EXPECT_EQ(f.path().filename().string().rfind("out.ods", 0), std::string::npos) << f.path();
    EXPECT_TRUE(fs::is_empty(t.path("cache/Velmoran/Darvick/office")));
}

// The command line of the office running below folder ("" when none runs).
std::string officeCommandBelow(const std::string& folder) {
    DIR* proc = opendir("/proc");
    std::string found;
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string cmdline = procFile(std::string("/proc/") + e->d_name + "/cmdline");
        if (cmdline.find("soffice") != std::string::npos && cmdline.find(folder) != std::string::npos)
            found = cmdline;
    }
    if (proc)
        closedir(proc);
    return found;
}

TEST(CalcCli, AKilledCommandTakesItsOfficeAlongAndTheNextStartCleansUp) {
    darvick::test::TempTree t;
    for (int i = 0; i < 1500; ++i)
        t.file("r/f" + std::to_string(i) + ".txt");
    t.file("small/a.txt");
    std::string cache = t.path("cache"), offices = t.path("cache/Velmoran/Darvick/office");
    CliRun run({"sheet", t.path("r"), "--links", "abs", "--progress", "-o", t.path("out.ods")}, cache);
    ASSERT_TRUE(run.waitFor("展開データを転送中です")) << run.stderrText;
    std::string office = officeCommandBelow(cache);
    auto name = office.find("--accept=pipe,name=");
    ASSERT_NE(name, std::string::npos) << office;
    name += std::strlen("--accept=pipe,name=");
    std::string pipeFile = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" +
                           office.substr(name, office.find(';', name) - name);
    ASSERT_TRUE(fs::exists(pipeFile)) << pipeFile;

    ::kill(run.pid, SIGKILL);
    run.finish();
    // Nobody is left to end the office in order: it must still go, and soon. Gone means every one of
    // its processes has let go of its folder's lock, not only that none shows a command line.
    auto lockFree = [&] {
        for (const auto& f : fs::directory_iterator(offices)) {
            int fd = open((f.path() / "lock").c_str(), O_RDWR | O_CLOEXEC);
            bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0)
                close(fd);
            if (!free)
                return false;
        }
        return true;
    };
    bool gone = false;
    for (int i = 0; i < 1200 && !(gone = officeCommandBelow(cache).empty() && lockFree()); ++i)
        usleep(100000);
    EXPECT_TRUE(gone) << "the office outlived its owner";
    EXPECT_FALSE(fs::is_empty(offices)) << "nothing was left to clean up";

    CliRun next({"sheet", t.path("small"), "-o", t.path("small.ods")}, cache);
    ASSERT_EQ(next.finish(), 0) << next.stderrText;
    EXPECT_TRUE(fs::is_empty(offices));
    EXPECT_FALSE(fs::exists(pipeFile));
}

// The document stored through the office keeps the row groups, the frozen header, the filter and the
// typed extra columns.
TEST(CalcCli, StoresGroupsFrozenPaneFilterAndExtraColumns) {
    darvick::test::TempTree t;
    t.file("Archive/Invoices/2023.csv", std::string(5000, 'a'));
    t.file("Archive/readme.txt", std::string(3000, 'b'));
    std::string root = t.path("Archive");
    std::string ods = t.path("out.ods");
    CliRun run({"sheet", root, "--what", "both", "--layout", "branch", "--outline", "--freeze", "--filter",
                "--columns", "size,modified,type,files", "-o", ods},
               t.path("cache"));
    ASSERT_EQ(run.finish(), 0) << run.stderrText;

    std::string xml = contentXml(ods);
    // One group, holding the row of 2023.csv.
    std::size_t group = xml.find("<table:table-row-group");
    ASSERT_NE(group, std::string::npos);
    std::size_t end = xml.find("</table:table-row-group>", group);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(xml.substr(group, end - group).find("2023.csv"), std::string::npos);
    EXPECT_NE(xml.find("table:display-filter-buttons=\"true\""), std::string::npos);
    EXPECT_NE(xml.find("office:value-type=\"float\" office:value=\"5000\""), std::string::npos);
    EXPECT_NE(xml.find("office:value-type=\"date\""), std::string::npos);
    EXPECT_NE(xml.find("<text:p>csv</text:p>"), std::string::npos);

    const std::string settings = odsPart(ods, "settings.xml");
    // Frozen (split mode 2) below the header row and right of D/F: the table starts at B2.
    EXPECT_NE(
        settings.find("<config:config-item config:name=\"HorizontalSplitMode\" config:type=\"short\">2<"),
        std::string::npos);
    EXPECT_NE(
        settings.find("<config:config-item config:name=\"HorizontalSplitPosition\" config:type=\"int\">3<"),
        std::string::npos);
    EXPECT_NE(
        settings.find("<config:config-item config:name=\"VerticalSplitPosition\" config:type=\"int\">2<"),
        std::string::npos);
}

// The value of a view setting of one sheet in settings.xml; "" when it has none.
std::string viewSetting(const std::string& settings, const std::string& sheet, const std::string& name) {
    std::size_t at = settings.find("<config:config-item-map-entry config:name=\"" + sheet + "\">");
    if (at == std::string::npos)
        return {};
    std::size_t end = settings.find("</config:config-item-map-entry>", at);
    std::size_t item = settings.find("config:name=\"" + name + "\"", at);
    if (item == std::string::npos || item > end)
        return {};
    std::size_t open = settings.find('>', item) + 1;
    return settings.substr(open, settings.find('<', open) - open);
}

// Split sheets with extra columns, written by both back ends from one tree: the office reads both files
// to the same cells on every sheet, the extras right of each split sheet's own levels, empty cells
// empty. The document opens on the expanded sheet, its frozen panes showing every column.
TEST(CalcCli, SplitSheetsWithExtraColumnsMatchTheWorkbookCellForCell) {
    darvick::test::TempTree t;
    t.file("Arc/a/x.txt", std::string(100, 'x'));
    t.file("Arc/b/c/y", std::string(200, 'y'));
    const std::string root = t.path("Arc");
    // The level of a and b, counted from 1, and the grid's headers from there on.
    const std::size_t level = paths::splitLevels(root).size() + 1;
    const std::string split = std::to_string(level);
    auto header = [&](std::size_t k) { return levelOrdinal(level + k); };
    std::map<std::string, std::map<std::string, std::vector<std::string>>> csv;
    for (const char* type : {"ods", "xlsx"}) {
        const std::string out = t.path(std::string("out.") + type);
        CliRun run({"sheet", root, "--what", "both", "--split", split, "--freeze", "--filter", "--columns",
                    "type,files,size", "--no-date-line", "-o", out},
                   t.path("cache"));
        ASSERT_EQ(run.finish(), 0) << run.stderrText;
        csv[type] = sheetsAsCsv(out);
    }
    EXPECT_EQ(csv["ods"], csv["xlsx"]);
    EXPECT_EQ(
        csv["ods"]["a"],
        (std::vector<std::string>{",,,,,,", ",s/n," + header(0) + "," + header(1) + ",種類,ファイル数,サイズ",
                                  ",1,a,,,1,100", ",2,a,x.txt,txt,,100"}));
    EXPECT_EQ(
        csv["ods"]["b"],
        (std::vector<std::string>{
            ",,,,,,,", ",s/n," + header(0) + "," + header(1) + "," + header(2) + ",種類,ファイル数,サイズ",
            ",1,b,,,,1,200", ",2,b,c,,,1,200", ",3,b,c,y,,,200"}));

    const std::string ods = t.path("out.ods");
    const std::string xml = contentXml(ods);
    // The filter of a ends with its extras; the spare level column right of them has no button.
    EXPECT_NE(xml.find("table:target-range-address=\"a.B2:a.G4\""), std::string::npos);
    EXPECT_NE(xml.find("table:target-range-address=\"b.B2:b.H5\""), std::string::npos);

    const std::string settings = odsPart(ods, "settings.xml");
    const std::string expanded = transfer::cleanSheetName(root);
    EXPECT_NE(settings.find("config:name=\"ActiveTable\" config:type=\"string\">" + expanded + "<"),
              std::string::npos);
    for (const std::string& sheet : {expanded, std::string("a"), std::string("b")}) {
        SCOPED_TRACE(sheet);
        EXPECT_EQ(viewSetting(settings, sheet, "PositionLeft"), "0");
        EXPECT_EQ(viewSetting(settings, sheet, "PositionTop"), "0");
        EXPECT_EQ(viewSetting(settings, sheet, "PositionRight"),
                  viewSetting(settings, sheet, "HorizontalSplitPosition"));
        EXPECT_EQ(viewSetting(settings, sheet, "PositionBottom"),
                  viewSetting(settings, sheet, "VerticalSplitPosition"));
    }
}

} // namespace
} // namespace darvick::calc::test
