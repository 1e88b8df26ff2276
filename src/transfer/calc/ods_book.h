#pragma once
// A whole spreadsheet document written as one OpenDocument file by our own code, for the office to load
// in one go: a document of many sheets costs the office one load instead of dozens of calls per sheet.
// Sheets are given one after another, rows top to bottom; each sheet's rows are compressed as they come,
// so that only the compressed document is held. Plain C++: nothing here talks to the office.

#include "transfer/excel/deflate_pieces.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::calc {

// Line widths the writers draw, in hundredths of a millimetre.
inline constexpr int kOdsFrameWidth = 20;
inline constexpr int kOdsInnerWidth = 10;

// The number format of a cell: none set, the standard one set, or one of the extra columns' codes.
enum class OdsFormat : std::uint8_t { None, Standard, Size, DateTime };

struct OdsRect {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left: none
    bool contains(int column, int row) const {
        return column >= left && column <= right && row >= top && row <= bottom;
    }
};

// How a sheet's cells look, by where they stand: the table's frame (outer lines, inner lines between
// its cells), the spare block right of it that keeps only its left line, the rectangle in the standard
// number format, and the extra columns' own formats below their header.
struct OdsSheetLook {
    OdsRect frame;
    int frameRightWidth = kOdsFrameWidth; // the right edge (an inner line where a spare block follows)
    OdsRect spare;
    OdsRect standard;
    std::vector<std::pair<int, OdsFormat>> columnFormats; // column, its format from formatTop down
    int formatTop = 0, formatBottom = -1;
};

struct OdsCell {
    enum Kind : std::uint8_t { Empty, Text, Number, Link } kind = Empty;
    std::string text; // Text and Link: what the cell shows
    std::string url;  // Link: the field's target
    double number = 0;
    bool linkLook = false; // the link colour and underline
};

// The part of a text a file cannot carry: control characters other than tab and line feed, the carriage
// return, U+FFFE and U+FFFF. Such a cell is left empty in the file and written afterwards.
bool odsCanHold(std::string_view text);

// Sheet names as the office tells them apart: ASCII letters without regard to case, other bytes exactly.
bool equalNoCase(std::string_view a, std::string_view b);

// The office's rule for sheet names: not empty, none of []*?:/\, no apostrophe at either end.
bool odsValidSheetName(std::string_view name);

class OdsBook {
public:
    OdsBook();
    ~OdsBook();
    OdsBook(const OdsBook&) = delete;
    OdsBook& operator=(const OdsBook&) = delete;

    // A new sheet at the end, named as the office names a sheet it inserts; its look and rows follow.
    void addSheet(std::string name);
    void setLook(OdsSheetLook look); // the last sheet's
    int sheetCount() const { return static_cast<int>(sheets_.size()); }
    const std::string& sheetName(int index) const;
    // Renames the sheet as the office would: false (the name kept) when the name is not valid or another
    // sheet has it, letters compared ignoring case.
    bool renameSheet(int index, const std::string& name);
    bool hasSheet(std::string_view name) const;

    // Row `row` of the last sheet: cells from column 0; rows come in increasing order, skipped ones stay
    // empty. level: its outline depth (0: in no group).
    void addRow(int row, const std::vector<OdsCell>& cells, int level = 0);
    // Columns 0 .. count-1 of the sheet get this width (hundredths of a millimetre).
    void setLeadingWidth(int sheet, int count, int width);
    void freezeAt(int column, int row);   // the last sheet's panes
    void setFilter(const OdsRect& range); // the last sheet's filter range
    void setActiveSheet(int index) { active_ = index; }

    // Writes the document to fd. False with errno in error() on any failure.
    bool write(int fd);
    int error() const { return error_; }

    struct Sheet;

private:
    void closeGroups(Sheet& sheet, int level);
    std::uint16_t styleOf(const Sheet& sheet, int column, int row, bool linkLook);

    transfer::excel::Deflater deflater_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::set<std::uint16_t> styles_;
    int active_ = 0;
    int error_ = 0;
};

} // namespace darvick::calc
