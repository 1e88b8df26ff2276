#pragma once
// How names, texts and numbers are written into the package's XML.

#include <cstdint>
#include <string>
#include <string_view>

namespace darvick::transfer::excel {

// Element content: &, < and > as entities.
void appendXmlText(std::string& out, std::string_view text);
// Attribute values: also the double quote and the line feed.
void appendXmlAttribute(std::string& out, std::string_view text);
// A cell's text: characters XML cannot hold (control characters other than tab and line feed, the
// carriage return a reader would fold, U+FFFE and U+FFFF) as the _xHHHH_ escapes spreadsheets read back.
void appendCellText(std::string& out, std::string_view text);
// Whether a cell text needs xml:space="preserve" (white space at either end).
bool keepsSpace(std::string_view text);

// "B2" for 0-based row 1, column 1; "B2:C40" for a range ("B2" when it is one cell).
void appendCellName(std::string& out, std::uint32_t row0, std::uint32_t col0);
void appendRangeName(std::string& out, std::uint32_t row1, std::uint32_t col1, std::uint32_t row2,
                     std::uint32_t col2);
void appendColumnName(std::string& out, std::uint32_t col0);
void appendUnsigned(std::string& out, std::uint64_t value);
// A number as the sheet stores it: up to 16 significant digits, trailing zeros dropped, "1E+20".
void appendNumber(std::string& out, double value);

} // namespace darvick::transfer::excel
