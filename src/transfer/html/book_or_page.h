#pragma once
// The window's Excel transfer, which ends in a save dialog offering the workbook or a web page of the
// same table: both are filled while the transfer runs (the page only notes its sheets), the dialog is
// asked once at the finish, and the chosen one is handed over while the other is dropped unsaved.

#include "transfer/excel/excel_backend.h"
#include "transfer/html/html_backend.h"

#include <functional>
#include <optional>
#include <string>

namespace darvick::transfer::html {

// True for a file name the page is written to (".html", ".htm", any letter case).
bool isPageFileName(std::string_view path);

class BookOrPageBackend final : public SpreadsheetBackend {
public:
    // The save dialog offers the workbook's name; openFile is handed whichever was saved (a web page
    // when isPageFileName(path)).
    explicit BookOrPageBackend(HtmlHooks hooks);

    SheetLimits limits() const override { return book_.limits(); }
    bool open(const TransferContext& context) override;
    std::optional<std::string> writeExpandedSheet(const ExpandedSheetLayout& sheet) override;
    void nameExpandedSheet(const std::string& name) override;
    bool nextSheet() override;
    bool writeSplitSheet(const SplitSheetLayout& sheet) override;
    SheetNaming nameSplitSheet(const std::string& name, const std::string& fallback) override;
    bool finish() override;
    void abort() override;
    void close() override;
    bool connected() const override { return book_.connected() || page_.connected(); }

    const excel::ExcelBackend& book() const { return book_; }

private:
    // What book_ and page_ are given: the file chosen at the finish, and the caller's openFile.
    FileHooks handOver();

    HtmlHooks hooks_;
    const TransferContext* ctx_ = nullptr;
    std::optional<std::string> chosen_;
    excel::ExcelBackend book_;
    HtmlBackend page_;
};

} // namespace darvick::transfer::html
