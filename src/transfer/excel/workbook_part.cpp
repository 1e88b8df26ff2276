// xl/workbook.xml: the sheets in order, and the hidden name each sheet's filter range goes by.

#include "transfer/excel/package_parts.h"
#include "transfer/excel/xml_text.h"

#include <algorithm>

namespace darvick::transfer::excel {

namespace {

// A sheet name as a formula writes it: in apostrophes (doubled inside) unless it holds only ASCII
// letters, digits, "_" and ".".
std::string formulaSheetName(std::string_view name) {
    // A name counts as plain only when every character passes this test, so "Sheet1" stays as it
    // is, "My Data" becomes 'My Data' and O'Brien becomes 'O''Brien'. An empty name also stays
    // plain, because all_of holds on an empty range.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.';
    });
    if (plain)
        return std::string(name);
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

// Writes $column$row. appendColumnName is passed the 0-based column, so col is 1-based here, like
// row.
void appendAbsolute(std::string& out, std::uint32_t row, std::uint32_t col) {
    out += '$';
    appendColumnName(out, col - 1);
    out += '$';
    appendUnsigned(out, row);
}

} // namespace

// Each sheet gets a sheetId and an r:id numbered from 1 in the given order, while localSheetId in
// a defined name is its 0-based position.
std::string workbookPart(const std::vector<SheetEntry>& sheets) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
        "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
        "windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
    // order is the sort key and text is the reference, for example Data!$A$1:$C$10 for a filter
    // over rows 1..10 and columns 1..3 of the sheet Data.
    struct Name {
        std::string order, text;
        std::size_t sheet;
    };
    std::vector<Name> names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out += "<sheet name=\"";
        appendXmlAttribute(out, sheets[i].name);
        out += "\" sheetId=\"";
        appendUnsigned(out, i + 1);
        out += "\" r:id=\"rId";
        appendUnsigned(out, i + 1);
        out += "\"/>";
        if (const auto& f = sheets[i].filter) {
            Name n{formulaSheetName(sheets[i].name), {}, i};
            // The reference is built from order before order is lowered, so it keeps the letter
            // case of the sheet name.
            n.text = n.order + "!";
            appendAbsolute(n.text, f->row1, f->col1);
            n.text += ':';
            appendAbsolute(n.text, f->row2, f->col2);
            // Readers expect the names sorted by sheet, letter case ignored.
            for (char& c : n.order)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            names.push_back(std::move(n));
        }
    }
    out += "</sheets>";
    if (!names.empty()) {
        // Among names whose keys are equal, stable_sort keeps the sheet order.
        std::stable_sort(names.begin(), names.end(),
                         [](const Name& a, const Name& b) { return a.order < b.order; });
        out += "<definedNames>";
        for (const Name& n : names) {
            out += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"";
            appendUnsigned(out, n.sheet);
            out += "\" hidden=\"1\">";
            appendXmlText(out, n.text);
            out += "</definedName>";
        }
        out += "</definedNames>";
    }
    out += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    return out;
}

} // namespace darvick::transfer::excel
