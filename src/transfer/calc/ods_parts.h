#pragma once
// The parts of the OpenDocument file OdsBook writes, one module each: the manifest, the metadata, the
// styles, the view settings and the content (its head of automatic styles, each table's start and rows,
// and its tail).

#include "transfer/calc/ods_book.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::calc::ods {

inline constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

std::string manifestPart();
std::string metaPart();
std::string stylesPart();

// The view: each sheet at its top left, and the active one. (Frozen panes and filter buttons are set
// once the office has loaded the file: a document loaded as a template takes no panes from it, and
// the buttons would widen the columns the office then fits.)
std::string settingsPart(const std::vector<std::string>& sheetNames, std::string_view activeName);

// A cell style's key: its four lines (0 none, 1 inner, 2 frame), its number format and the link look.
struct CellStyle {
    int top = 0, bottom = 0, left = 0, right = 0;
    OdsFormat format = OdsFormat::None;
    bool linkLook = false;
    std::uint16_t key() const;
    static CellStyle of(std::uint16_t key);
};

// Up to the spreadsheet element: the automatic styles of the cell style keys and column widths used.
std::string contentHead(const std::set<std::uint16_t>& styles, const std::set<int>& columnWidths);
// A table's start: its name and columns (the first leadingCount of width leadingWidth).
std::string tableStart(std::string_view name, int leadingCount, int leadingWidth);
// One cell (style 0xFFFF: none), repeated `repeat` times when it is empty.
void appendCell(std::string& out, const OdsCell& cell, std::uint16_t style, int repeat = 1);
// After the last table: the end of the document.
std::string contentTail();

} // namespace darvick::calc::ods
