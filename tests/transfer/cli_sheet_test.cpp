// darvick-cli sheet on a real tree, the workbook then opened by LibreOffice: the relative links must
// lead to the entries from wherever the workbook lies beside the search root.

#include "support/temp_tree.h"
#include "support/xlsx_dump.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/wait.h>

using darvick::test::readFile;
using darvick::test::TempTree;
namespace fs = std::filesystem;

namespace {

// Exit code and captured output of one shell command; status is -1 when the shell did not exit
// normally, for example when a signal ended it.
struct Result {
    int status;
    std::string out, err;
};

// Runs cmd through the shell with stdout and stderr sent to files in a private temporary tree,
// then reads both back; that tree lives only for this call.
Result sh(const std::string& cmd) {
    TempTree io;
    int st = std::system((cmd + " >" + io.path("out") + " 2>" + io.path("err")).c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, readFile(io.path("out")), readFile(io.path("err"))};
}

// Single-quotes a word for the shell. Nothing inside is escaped, so the argument must hold no
// single quote.
std::string q(const std::string& s) {
    return "'" + s + "'";
}

// Calls the CLI binary whose path is compiled in as DARVICK_CLI. The args go on the line as given,
// so callers quote paths with q themselves.
Result sheet(const std::string& args) {
    return sh(std::string(DARVICK_CLI) + " sheet --quiet " + args);
}

// Entities are replaced in table order with "&amp;" last, so "&amp;lt;" ends as "&lt;" rather than
// "<". Each search restarts from the front of the string.
std::string unescapeXml(std::string s) {
    const std::pair<std::string, std::string> entities[] = {
        {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t p; (p = s.find(from)) != std::string::npos;)
            s.replace(p, from.size(), to);
    return s;
}

// Each "%XY" becomes the one byte with hex value XY: "%E6%97%A5" gives the three UTF-8 bytes of 日.
// A '%' needs two characters after it, and anything else is copied as it is.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

TEST(CliSheet, WorkbookOpensInLibreOfficeAndLinksResolve) {
    // The test is skipped, not failed, when soffice is not on PATH.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    TempTree t;
    t.file("Archive/Invoices/2023.csv", "a");
    t.file("Archive/readme.txt", "b");
    t.file("Archive/日本 #1%.txt", "c");
    t.file("Archive/'quoted.txt", "d");
    const std::string book = t.path("Archive.xlsx"); // saved beside the search root, as the note says

    // The split level is the one holding Invoices: the root's own level count + 1.
    std::size_t rootLevels = 1;
    // One level per '/' in the root plus one: "/tmp/x/Archive" gives 4, so the split is at 5, the
    // level holding Invoices.
    for (char c : t.path("Archive"))
        rootLevels += c == '/';
    // Files and folders, branch layout, relative links on every entry, a title row, and a split at
    // Invoices.
    Result r =
        sheet(q(t.path("Archive")) + " --what both --layout branch --links rel --link-scope all --title 1 " +
              "--split " + std::to_string(rootLevels + 1) + " -o " + q(book));
    ASSERT_EQ(r.status, 0) << r.err;
    // With --quiet, a successful run writes nothing to stderr.
    EXPECT_EQ(r.err, "");

    TempTree conv;
    // HOME and the user installation both point into the fresh temporary tree, so LibreOffice
    // starts with an empty profile. It converts the book to flat ODS in its own folder.
    std::string cmd = "cd " + q(conv.path()) + " && HOME=" + q(conv.path()) +
                      " soffice -env:UserInstallation=file://" + conv.path("profile") +
                      " --headless --convert-to fods --outdir " + q(conv.path("out")) + " " + q(book);
    Result lo = sh(cmd);
    ASSERT_EQ(lo.status, 0) << lo.err;
    // LibreOffice names the converted copy after the book's stem.
    std::string fods = readFile(conv.path("out/Archive.fods"));
    ASSERT_FALSE(fods.empty()) << lo.out << lo.err;

    // Sheet names and order as the window would make them.
    std::vector<std::string> names;
    std::regex nameRe("<table:table table:name=\"([^\"]*)\"");
    for (std::sregex_iterator it(fods.begin(), fods.end(), nameRe), end; it != end; ++it)
        names.push_back(unescapeXml((*it)[1]));
    // The expected first sheet name is the root path with each '/' made '|'. When it is longer
    // than 31 bytes, it is cut to its first 30 bytes plus "…".
    std::string expanded;
    for (char c : t.path("Archive"))
        expanded += c == '/' ? '|' : c;
    if (expanded.size() > 31)
        expanded = expanded.substr(0, 30) + "…";
    // Exactly two sheets: the levels down to the root, then one for Invoices because of the split.
    ASSERT_EQ(names.size(), 2u) << fods.substr(0, 2000);
    EXPECT_EQ(names[0], expanded);
    EXPECT_EQ(names[1], "Invoices");

    // Every link, resolved from where LibreOffice wrote its copy, names an entry that exists.
    std::regex hrefRe("xlink:href=\"([^\"]*)\"");
    std::set<std::string> targets;
    for (std::sregex_iterator it(fods.begin(), fods.end(), hrefRe), end; it != end; ++it) {
        std::string href = percentDecode(unescapeXml((*it)[1]));
        fs::path resolved =
            href.rfind("file://", 0) == 0 ? fs::path(href.substr(7)) : fs::path(conv.path("out")) / href;
        // Normalizing removes ".." textually without touching the disk.
        resolved = resolved.lexically_normal();
        EXPECT_TRUE(fs::exists(resolved)) << href << " -> " << resolved;
        targets.insert(resolved.string());
    }
    // Each listed entry, the Invoices folder included, must be the target of at least one link.
    for (const char* entry : {"Archive/Invoices", "Archive/Invoices/2023.csv", "Archive/readme.txt",
                              "Archive/日本 #1%.txt", "Archive/'quoted.txt"})
        EXPECT_EQ(targets.count(t.path(entry)), 1u) << entry;

    // The texts made it: names with an apostrophe, the title and the date line.
    EXPECT_NE(fods.find("&apos;quoted.txt</text:a>"), std::string::npos);
    // The title cell holds the root path as plain text.
    EXPECT_NE(fods.find(">" + t.path("Archive") + "<"), std::string::npos);
    EXPECT_NE(fods.find("作成日："), std::string::npos);
}

TEST(CliSheet, RefusalsLeaveNoFile) {
    TempTree t;
    t.file("r/a/x.txt");
    const std::string out = t.path("out.xlsx");
    struct Case {
        std::string args;
        int status;
        std::string needle;
    };
    const Case cases[] = {
        {"--split 40", 1, "分割位置が大きすぎます 適当な位置を選択してください"},
        {"--start H2", 2, "--start"},
        {"--start B11", 2, "--start"},
        {"--start B2 --title 2", 2, "--title"},
        {"-o " + q(t.path("missing/out.xlsx")), 1, "保存できませんでした"},
    };
    for (const auto& c : cases) {
        std::string args = q(t.path("r")) + " " + c.args;
        // Cases that name their own target skip the shared output path.
        if (c.args.find("-o ") == std::string::npos)
            args += " -o " + q(out);
        Result r = sheet(args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.args;
        // A failed save must not create the missing parent folder.
        EXPECT_FALSE(fs::exists(t.path("missing")));
    }
    // A target ending in .txt is refused with status 1 and nothing is written.
    Result r = sheet(q(t.path("r")) + " -o " + q(t.path("out.txt")));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(t.path("out.txt")));
}

TEST(CliSheet, SettingsGiveTheWindowsTransferOptions) {
    TempTree t;
    t.file("tree/a/x.txt", "1");
    t.file("tree/b/c/d.txt", "2");
    std::string root = t.path("tree");
    // The level that holds "a" and "b": "/" is the 1st, then one per component of the root.
    int level = 2;
    for (char ch : root)
        level += ch == '/';
    // Keys and values are written in the settings file's own form, one per CRLF-ended line.
    t.file("cfg/darvick.ini",
           "[Condition]\r\nDeployIndx=1\r\nDivideSht=1\r\nDividePos=" + std::to_string(level - 1) +
               "\r\nHyperLnk=1\r\nHyperSht=2\r\nRelativePath=1\r\nRelativePathEnbl=1\r\n"
               "RowPos=2\r\nColumnPos=0\r\nTableTitle=1\r\nTRowPos=0\r\nOutputDate=0\r\n");
    std::string book = t.path("out.xlsx");
    auto r = sheet("--settings " + q(t.path("cfg/darvick.ini")) + " -o " + q(book) + " " + q(root));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dump = darvick::test::xlsxDump(book);
    // The dump's first line lists the sheet names.
    std::string sheets = dump.substr(0, dump.find('\n'));
    EXPECT_NE(sheets.find("| a | b"), std::string::npos) << sheets;
    // The saved settings give a title in A1, the table head in A3, relative links starting
    // "./tree", and no date line.
    EXPECT_NE(dump.find("A1 s '" + root + "'"), std::string::npos) << "title in row 1\n" << dump;
    EXPECT_NE(dump.find("A3 s 's/n'"), std::string::npos) << "table from A3\n" << dump;
    EXPECT_NE(dump.find("link=./tree/a/x.txt"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("作成日"), std::string::npos) << "no date line\n" << dump;

    // Options on the command line win over the saved ones.
    r = sheet("--settings " + q(t.path("cfg/darvick.ini")) + " --links abs --start B2 -o " + q(book) + " " +
              q(root));
    ASSERT_EQ(r.status, 0) << r.err;
    dump = darvick::test::xlsxDump(book);
    EXPECT_NE(dump.find("B2 s 's/n'"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("link=./"), std::string::npos) << dump;
    EXPECT_NE(dump.find("link=file://"), std::string::npos) << dump;
}

// A book named relative to the current folder, as a shell user names one: the book the transfer streams
// is written in a private folder first and must still land where the name says.
TEST(CliSheet, BookNamedRelativeToTheCurrentFolder) {
    TempTree t;
    t.file("r/a/x.txt");
    t.file("r/b/y.txt");
    t.folder("sub");
    for (const std::string out : {"out.xlsx", "sub/out.xlsx", "./sub/../linked.xlsx"}) {
        const bool linked = out == "./sub/../linked.xlsx";
        // The two plain cases give the root relatively as "r". The linked case gives it as an
        // absolute path and asks for absolute links.
        const std::string args = linked ? q(t.path("r")) + " --links abs" : "r";
        // The shell first changes into the tree root, so each relative -o name resolves there.
        Result r = sh("cd " + q(t.root().string()) + " && " + DARVICK_CLI + " sheet --quiet " + args +
                      " -o " + q(out));
        ASSERT_EQ(r.status, 0) << out << "\n" << r.err;
        // t.path(out) joins the relative name onto the tree root. This checks that the book landed
        // where the name points, ".." included.
        const std::string dump = darvick::test::xlsxDump(t.path(out));
        EXPECT_NE(dump.find("'y.txt'"), std::string::npos) << out << "\n" << dump;
        if (linked) {
            EXPECT_NE(dump.find("link=file://" + t.path("r/b/y.txt")), std::string::npos) << dump;
        }
    }
}
