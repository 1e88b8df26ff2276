#pragma once
// The web-page back end: the transfer's table as one self-contained .html file (its styles, script and
// data inline, nothing fetched), which the page draws as its rows scroll into view. While the driver
// writes, the sheets are only noted; finish reads the table once more and writes the page, so a stop
// or an abort leaves nothing behind, and a page that could not be written leaves the older file whole.

#include "transfer/backend.h"
#include "transfer/file_hooks.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer::html {

struct HtmlHooks : FileHooks {
    // Dark colours, as the window's dark theme; otherwise the page follows the browser's setting.
    bool dark = false;
};

// The search root's own name + ".html" (as the workbook's name is made).
std::string suggestedPageName(std::string_view searchRoot);

// JSON string literal of text that is safe inside a <script> element: quotes, backslashes and control
// characters escaped, "<", ">", "&", U+2028 and U+2029 written as \u escapes, invalid UTF-8 as U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

class HtmlBackend final : public SpreadsheetBackend {
public:
    explicit HtmlBackend(HtmlHooks hooks) : hooks_(std::move(hooks)) {}

    // A page has no sheet size: the whole table is one section.
    SheetLimits limits() const override { return {std::size_t{1} << 40, std::size_t{1} << 24}; }
    bool open(const TransferContext& context) override;
    std::optional<std::string> writeExpandedSheet(const ExpandedSheetLayout& sheet) override;
    void nameExpandedSheet(const std::string& name) override;
    bool nextSheet() override;
    bool writeSplitSheet(const SplitSheetLayout& sheet) override;
    SheetNaming nameSplitSheet(const std::string& name, const std::string& fallback) override;
    bool finish() override;
    void abort() override;
    void close() override;
    bool connected() const override { return connected_; }

    // Where finish wrote the last page.

    struct Section {
        std::string name;  // the sheet's name
        std::string title; // search root or raw group name
        bool split = false;
        std::size_t l = 0, m = 1, e = 0; // split column and grid rows m .. e-1 (split sections)
        int a = 0, b = 0;
    };

private:
    // The page into target; false with the reason in error when it was not written (or the user
    // stopped it).
    bool writePage(const std::string& target, std::string& error);
    bool writePageData(const std::string& target, std::string& error);
    void drop();

    HtmlHooks hooks_;
    const TransferContext* ctx_ = nullptr;
    std::vector<Section> sections_;
    std::string savedPath_;
    bool connected_ = false;
};

} // namespace darvick::transfer::html
