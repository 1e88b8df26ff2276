// The web-page writer without a browser: the escaping that keeps names out of the markup, and the save
// that either completes or leaves the older file as it was. What the page shows is tested in a real
// browser (html/page_test.py).

#include "support/temp_tree.h"
#include "transfer/driver.h"
#include "transfer/html/book_or_page.h"
#include "transfer/html/html_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace darvick::transfer::html {
namespace {

// Starts from an empty string, so the result holds only what appendJsonString wrote, surrounding
// quotes included, and each case below can compare one whole literal.
std::string json(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

TEST(HtmlEscape, JsonStringsCannotEndTheScriptOrBreakTheLiteral) {
    struct Case {
        std::string_view text, want;
    } cases[] = {
        {"plain 名前.txt", "\"plain 名前.txt\""},
        {"</script><b>x</b>", "\"\\u003c/script\\u003e\\u003cb\\u003ex\\u003c/b\\u003e\""},
        {"a&amp;b", "\"a\\u0026amp;b\""},
        {"q\"uote\\back", "\"q\\\"uote\\\\back\""},
        {"line\nbreak\ttab\x01", "\"line\\u000abreak\\u0009tab\\u0001\""},
        {"sep\u2028para\u2029", "\"sep\\u2028para\\u2029\""},
        {"bad\xff\xfe byte", "\"bad\\ufffd\\ufffd byte\""},
        {"cut \xe6\x97", "\"cut \\ufffd\\ufffd\""},
        {"kept \xef\xbf\xbd", "\"kept \xef\xbf\xbd\""},
    };
    // Streaming c.text into the failure message shows which input broke the rule.
    for (const auto& c : cases)
        EXPECT_EQ(json(c.text), c.want) << c.text;
}

// The suggestion is the last path component plus ".html", with characters such as '*' replaced by
// '_': "/srv/2023*" gives "2023_.html".
TEST(HtmlEscape, SuggestedNameIsTheRootsOwnName) {
    EXPECT_EQ(suggestedPageName("/srv/share/Archive"), "Archive.html");
    EXPECT_EQ(suggestedPageName("/srv/2023*"), "2023_.html");
}

// progressPoint returns stop, so setting stop to true makes the run stop at its next progress
// point; the failed-save test relies on that to stop a run while the page is being made.
struct Recorder : TransferObserver {
    std::vector<std::string> messages, statuses;
    bool stop = false;
    bool progressPoint(std::size_t, std::size_t) override { return stop; }
    void status(std::string_view text) override { statuses.emplace_back(text); }
    void message(std::string_view text) override { messages.emplace_back(text); }
};

// The table carries a header and two data rows: one folder row whose cell holds script markup, and
// one file named with '&'. Any escaping gap would show up in the written page.
class HtmlWrite : public ::testing::Test {
protected:
    HtmlWrite()
        : table_({{"s/n", "D/F", "1st", "2nd", "3rd"},
                  {"1", "D", "/", "</script><script>alert(1)</script>", ""},
                  {"2", "F", "", "", "a&b.txt"}}) {
        ctx_.table = &table_;
        ctx_.searchRoot = "/";
        ctx_.dateLine = "作成日：2024/03/05";
        // Matches the two data rows of table_.
        ctx_.rowCountField = 2;
        ctx_.observer = &observer_;
    }

    // target is what the save dialog answers, and std::nullopt plays a cancelled dialog. opened_
    // records what the backend asked to open, so tests can tell whether a finished page was
    // opened. Each call builds a fresh backend from fresh hooks.
    TransferOutcome run(std::optional<std::string> target, bool dark = false) {
        HtmlHooks hooks;
        hooks.dark = dark;
        // target is captured by value because the hooks are moved into the backend and called
        // after this scope's arguments could be gone.
        hooks.chooseFile = [target](const std::string&, const std::string&) { return target; };
        hooks.openFile = [this](const std::string& path) { opened_ = path; };
        HtmlBackend backend(std::move(hooks));
        return runTransfer(backend, ctx_);
    }

    test::TempTree dir_;
    VectorTable table_;
    TransferContext ctx_;
    Recorder observer_;
    std::string opened_;
};

TEST_F(HtmlWrite, PageIsOneFileWithItsOwnScriptsOnly) {
    const std::string target = dir_.path("page.html");
    ASSERT_EQ(run(target), TransferOutcome::Completed);
    EXPECT_EQ(opened_, target);
    const std::string page = test::readFile(target);
    // The page's own three script elements (data, rows, code), and no name turned into one.
    std::size_t scripts = 0;
    // Searching again from at + 1 counts each "<script" once and also finds matches that start
    // right after the previous one.
    for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
        ++scripts;
    EXPECT_EQ(scripts, 3u);
    // The injected cell text must not survive in the page in this form at all.
    EXPECT_EQ(page.find("alert(1)"), std::string::npos);
    EXPECT_EQ(page.find("http://"), std::string::npos) << "the page fetches nothing";
    EXPECT_EQ(page.find("https://"), std::string::npos) << "the page fetches nothing";
    EXPECT_EQ(page.find(" src="), std::string::npos) << "the page fetches nothing";
}

TEST_F(HtmlWrite, SearchRootIsTextInTheTitleAndHeading) {
    ctx_.searchRoot = "/srv/<b>a&b</b> \xff";
    const std::string target = dir_.path("page.html");
    ASSERT_EQ(run(target), TransferOutcome::Completed);
    const std::string page = test::readFile(target);
    // The title and heading take the root as HTML text. '<', '>' and '&' become entities, and the
    // lone 0xff byte becomes the UTF-8 of U+FFFD, so the page stays valid UTF-8.
    const std::string shown = "/srv/&lt;b&gt;a&amp;b&lt;/b&gt; \xef\xbf\xbd";
    EXPECT_NE(page.find("<title>" + shown + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1 id=\"page-title\">" + shown + "</h1>"), std::string::npos);
    // No raw "<b>" anywhere, so the root reaches no other part of the page as markup either.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST_F(HtmlWrite, DarkThemeReachesThePage) {
    const std::string target = dir_.path("page.html");
    ASSERT_EQ(run(target, true), TransferOutcome::Completed);
    EXPECT_NE(test::readFile(target).find("<html lang=\"ja\" data-theme=\"dark\">"), std::string::npos);
    // Writing the same file again with dark off checks that the theme comes from the hooks of each
    // run, not from the earlier page on disk.
    ASSERT_EQ(run(target, false), TransferOutcome::Completed);
    EXPECT_EQ(test::readFile(target).find("data-theme=\"dark\">"), std::string::npos);
}

TEST_F(HtmlWrite, FailedSaveNamesTheFileAndKeepsTheOlderOne) {
    // The folder does not exist, so the save itself must fail after the page was made.
    const std::string missing = dir_.path("no-such-folder/page.html");
    EXPECT_EQ(run(missing), TransferOutcome::FinishFailed);
    ASSERT_EQ(observer_.messages.size(), 1u);
    // Exactly one message, and it names the path that could not be written.
    EXPECT_NE(observer_.messages[0].find(missing), std::string::npos) << observer_.messages[0];
    EXPECT_TRUE(opened_.empty());

    // A stop while the page is made leaves the page of an earlier run whole.
    const std::string target = dir_.path("page.html");
    // Puts an earlier run's page in place. After the stopped run, its content must be unchanged
    // byte for byte.
    dir_.file("page.html", "older page");
    observer_.stop = true;
    EXPECT_EQ(run(target), TransferOutcome::FinishFailed);
    EXPECT_EQ(test::readFile(target), "older page");
    EXPECT_TRUE(opened_.empty());
}

TEST_F(HtmlWrite, CancelledDialogWritesNothing) {
    // A cancelled dialog ends the run as FinishFailed, reports the cancellation in the last
    // status, and leaves the folder without any file, partial or whole.
    EXPECT_EQ(run(std::nullopt), TransferOutcome::FinishFailed);
    ASSERT_FALSE(observer_.statuses.empty());
    EXPECT_NE(observer_.statuses.back().find("取り消しました"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.root()));
}

// The window's save dialog decides at the finish which of the two the transfer becomes; the other
// leaves nothing behind.
TEST_F(HtmlWrite, BookOrPageWritesWhatTheDialogChose) {
    // The same backend type is run once per chosen name; the extension the dialog returns decides
    // whether a page or a workbook is written.
    for (std::string name : {"t.html", "t.xlsx"}) {
        std::string offered, opened;
        HtmlHooks hooks;
        // Captures by reference are sound because the backend and its hooks die at the end of each
        // loop pass, before offered, opened and name do.
        hooks.chooseFile = [&](const std::string& suggested, const std::string&) {
            offered = suggested;
            return std::optional<std::string>(dir_.path(name));
        };
        hooks.openFile = [&](const std::string& path) { opened = path; };
        BookOrPageBackend backend(std::move(hooks));
        ASSERT_EQ(runTransfer(backend, ctx_), TransferOutcome::Completed) << name;
        // For the root "/" the suggestion offered is a workbook name even when the answer turns
        // out to be a page.
        EXPECT_EQ(offered, "ルート.xlsx");
        EXPECT_EQ(opened, dir_.path(name));
        // A page starts with "<!" (its doctype); a workbook is a zip archive, whose files start
        // with "PK".
        EXPECT_EQ(test::readFile(opened).substr(0, 2), isPageFileName(name) ? "<!" : "PK") << name;
    }
    // Listing the folder afterwards proves each run wrote only the kind it was asked for and left
    // no file of the other kind behind.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.root()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"t.html", "t.xlsx"}));
}

} // namespace
} // namespace darvick::transfer::html
