#pragma once
// The Excel back end: the transfer fills an in-memory workbook (WriteExcelSheet, WriteExcelSplitSheet),
// and finish stores it as an .xlsx file chosen by the caller, then has it opened. Nothing is stored
// before finish, so an abort leaves nothing behind.

#include "transfer/backend.h"
#include "transfer/excel/workbook.h"
#include "transfer/file_hooks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer::excel {

// The name the save dialog offers: the search root's own name + ".xlsx" (kRootWorkbookName for the
// file-system root), never a path and never a "|".
inline constexpr const char* kRootWorkbookName = "ルート";
std::string suggestedWorkbookName(std::string_view searchRoot);

class ExcelBackend final : public SpreadsheetBackend {
public:
    explicit ExcelBackend(FileHooks hooks, SaveOptions save = {}) : hooks_(std::move(hooks)), save_(save) {}

    SheetLimits limits() const override { return {kMaxRows, kMaxColumns}; }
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

    // The workbook of the running transfer (tests look at it before finish); null outside one.
    const Workbook* workbook() const { return workbook_.get(); }
    // Links left out of the last transfer (sheet limits, over-long targets, missing targets).
    std::size_t skippedLinks() const { return skippedLinks_; }

    // WriteExcelSheet and WriteExcelSplitSheet under their own names.
    std::optional<std::string> WriteExcelSheet(int a, int b) { return writeExpandedSheet({a, b}); }
    bool WriteExcelSplitSheet(int a, int b, const std::string& rawGroupName, std::size_t l, std::size_t m,
                              std::size_t e) {
        return writeSplitSheet({a, b, rawGroupName, l, m, e});
    }
    // Drops the workbook unsaved and reports failure (always false).
    bool AbortExcel();

private:
    // The cell write both writers use: format, value with the apostrophe kept, error mark off.
    void cellWrite(std::uint32_t row, std::uint32_t col, std::string_view text, NumberFormat format);
    // Link check then Hyperlinks.Add; false when the cell does not hold the grid text.
    bool linkCell(std::uint32_t row, std::uint32_t col, std::string_view gridText, std::string_view address,
                  bool abortFirst);
    std::string_view linkTarget(std::size_t row) const;
    void formatTable(const Range& t);
    // The extra columns of one row, from sheet column col on (grid row 0: their headers).
    void writeExtras(std::uint32_t row, std::uint32_t col, std::size_t gridRow);

    FileHooks hooks_;
    SaveOptions save_;
    const TransferContext* ctx_ = nullptr;
    std::unique_ptr<Workbook> workbook_;
    Worksheet* sheet_ = nullptr;
    int sheetCounter_ = 2;
    std::string previousName_;
    std::string expandedName_;
    std::vector<const Worksheet*> usedSheets_;
    std::string savedPath_;
    std::size_t skippedLinks_ = 0;
    bool connected_ = false;
};

} // namespace darvick::transfer::excel
