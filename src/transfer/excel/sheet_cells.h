#pragma once
// A sheet's content in the order a sheet part lists it: row by row, left to right, each cell with the
// look its value, its range formatting and its link give it, and what the sheet needs besides its rows.
// The book writer and the tests' reference writer both read sheets through this.

#include "transfer/excel/workbook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace darvick::transfer::excel {

enum class CellKind : std::uint8_t { Blank, String, Number };

struct SheetCell {
    std::uint32_t row0 = 0;
    std::uint16_t col0 = 0;
    CellKind kind = CellKind::Blank;
    std::uint32_t style = 0; // CellStyle::key()
    std::string_view text;   // a String's text, valid UTF-8
    std::string_view url;    // the link of a String (a linkUrl(), so it needs no escaping), empty for none
    double number = 0;
};

class RowSink {
public:
    virtual ~RowSink() = default;
    // Row row0 is folded to level (1..7); comes before the row's cells.
    virtual void rowLevel(std::uint32_t row0, int level) = 0;
    virtual void cell(const SheetCell& cell) = 0;
};

struct SheetSettings {
    std::vector<std::pair<std::uint32_t, double>> widths; // 1-based column
    std::uint32_t freezeRow = 0, freezeCol = 0;           // the first cell that scrolls; 0 for none
    bool outline = false;
    std::optional<Range> filter;
    // Cells whose "number stored as text" mark is off, as one range (ignoreRow2 == 0: none).
    std::uint32_t ignoreRow1 = UINT32_MAX, ignoreCol1 = UINT32_MAX, ignoreRow2 = 0, ignoreCol2 = 0;
};

class SheetCells {
public:
    explicit SheetCells(const Worksheet& sheet) : sheet_(&sheet) {}

    // Rows up to upTo (1-based) not yet given.
    void feed(RowSink& sink, std::uint32_t upTo);
    // The rest of the rows.
    void finish(RowSink& sink);
    // After finish().
    SheetSettings settings() const;

private:
    // The first and the last row (1-based) that hold a value or formatting; {UINT32_MAX, 0} for none.
    std::pair<std::uint32_t, std::uint32_t> usedRows() const;

    const Worksheet* sheet_;
    bool started_ = false;
    std::uint32_t next_ = 1;               // the next row to give (1-based)
    std::size_t rowIndex_ = 0;             // into the sheet's row index
    std::size_t linkNext_ = 0;             // links before this one have been placed
    std::vector<std::uint32_t> signature_; // the ops that reach the current row, and how
    std::uint32_t generation_ = 1;
    std::vector<std::uint32_t> memo_, memoGeneration_; // base style key per column
    std::uint32_t ignoreRow1_ = UINT32_MAX, ignoreCol1_ = UINT32_MAX, ignoreRow2_ = 0, ignoreCol2_ = 0;
    std::string text_, url_; // the current cell's texts when they had to be mended
};

} // namespace darvick::transfer::excel
