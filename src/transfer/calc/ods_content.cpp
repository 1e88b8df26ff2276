/*
 * Builds the content part's XML as strings: contentHead writes the namespaces and the automatic
 * styles, tableStart opens each table with its columns, appendCell adds one cell at a time, and
 * contentTail closes the document. Cell styles travel as 16-bit keys packed by CellStyle::key and
 * unpacked by CellStyle::of, so the head writes one style named "ce<key>" per key in the set and
 * each cell names the same number. Column widths work alike: a width w becomes the column style
 * "co<w>", which tableStart refers to.
 */
#include "transfer/calc/ods_parts.h"

#include "transfer/excel/xml_text.h"

#include <charconv>
#include <cstdio>

namespace darvick::calc::ods {

namespace {

using transfer::excel::appendXmlAttribute;
using transfer::excel::appendXmlText;

// The marker appendCell takes for no style; a key whose fields keep their header ranges packs into
// 11 bits, so it never reaches this value.
constexpr std::uint16_t kNoStyle = 0xFFFF;

// The widths as the office writes them itself, so that a line read back is the one it draws.
const char* lineOf(int kind) {
    // Kind 2 is the frame line and any other kind the inner one; kind 0 never reaches here, since
    // contentHead skips sides without a line.
    return kind == 2 ? "0.54pt solid #000000" : "0.31pt solid #000000";
}

// A paragraph's text: blanks at either end or after another, and tabs, as the elements that keep them.
void appendParagraphText(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            std::size_t n = 1;
            while (i + n < text.size() && text[i + n] == ' ')
                ++n;
            // A run at the start or end of the text is coded whole; one between words keeps its
            // first blank as a plain space and codes the rest. For "a   b" that gives "a", a
            // space, <text:s text:c="2"/>, then "b"; for " a" it gives <text:s/> and "a".
            const bool edge = i == 0 || i + n == text.size();
            std::size_t coded = n;
            if (!edge) {
                out += ' ';
                coded = n - 1;
            }
            if (coded == 1)
                out += "<text:s/>";
            else if (coded > 1)
                out += "<text:s text:c=\"" + std::to_string(coded) + "\"/>";
            i += n;
        } else if (c == '\t') {
            out += "<text:tab/>";
            ++i;
        } else {
            // Everything up to the next blank or tab is ordinary text, escaped as XML.
            std::size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '\t')
                ++j;
            appendXmlText(out, text.substr(i, j - i));
            i = j;
        }
    }
}

} // namespace

// Two bits per side (top, bottom, left, right from bit 0), the format in bits 8 and 9 and the link
// look in bit 10: top 2, left 1, format Size and a link give 2 + 16 + 512 + 1024 = 1554.
std::uint16_t CellStyle::key() const {
    return static_cast<std::uint16_t>(top | bottom << 2 | left << 4 | right << 6 |
                                      static_cast<int>(format) << 8 | (linkLook ? 1 << 10 : 0));
}

// Undoes key() by masking the same bit fields, so of(key()) gives back the same style for values
// in those ranges.
CellStyle CellStyle::of(std::uint16_t key) {
    CellStyle s;
    s.top = key & 3;
    s.bottom = key >> 2 & 3;
    s.left = key >> 4 & 3;
    s.right = key >> 6 & 3;
    s.format = static_cast<OdsFormat>(key >> 8 & 3);
    s.linkLook = (key >> 10 & 1) != 0;
    return s;
}

std::string contentHead(const std::set<std::uint16_t>& styles, const std::set<int>& columnWidths) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
        " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.3\">"
        "<office:automatic-styles>";
    // A width of 254 hundredths becomes "2.54mm" under the name co254, the name tableStart uses
    // for a column of that width.
    for (int w : columnWidths) {
        char width[32];
        std::snprintf(width, sizeof width, "%d.%02dmm", w / 100, w % 100);
        out += "<style:style style:name=\"co" + std::to_string(w) +
               "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"";
        out += width;
        out += "\"/></style:style>";
    }
    // Only the number styles some key uses are written; each is named N followed by its format's
    // value less one, the name the cell styles below refer to.
    bool formats[4] = {};
    for (std::uint16_t key : styles)
        formats[static_cast<int>(CellStyle::of(key).format)] = true;
    // The codes of the extra columns in the office's own terms: "#,##0" and "yyyy/mm/dd h:mm:ss".
    if (formats[static_cast<int>(OdsFormat::Standard)])
        out += "<number:number-style style:name=\"N0\"><number:number number:min-integer-digits=\"1\"/>"
               "</number:number-style>";
    if (formats[static_cast<int>(OdsFormat::Size)])
        out += "<number:number-style style:name=\"N1\" number:language=\"en\" number:country=\"US\">"
               "<number:number number:decimal-places=\"0\" number:min-decimal-places=\"0\""
               " number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>";
    if (formats[static_cast<int>(OdsFormat::DateTime)])
        out += "<number:date-style style:name=\"N2\" number:language=\"en\" number:country=\"US\">"
               "<number:year number:style=\"long\"/><number:text>/</number:text>"
               "<number:month number:style=\"long\"/><number:text>/</number:text>"
               "<number:day number:style=\"long\"/><number:text> </number:text><number:hours/>"
               "<number:text>:</number:text><number:minutes number:style=\"long\"/>"
               "<number:text>:</number:text><number:seconds number:style=\"long\"/></number:date-style>";
    for (std::uint16_t key : styles) {
        const CellStyle s = CellStyle::of(key);
        out += "<style:style style:name=\"ce" + std::to_string(key) +
               "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
        if (s.format != OdsFormat::None)
            out += " style:data-style-name=\"N" + std::to_string(static_cast<int>(s.format) - 1) + "\"";
        out += ">";
        if (s.top || s.bottom || s.left || s.right) {
            out += "<style:table-cell-properties";
            const std::pair<const char*, int> sides[] = {
                {"top", s.top}, {"bottom", s.bottom}, {"left", s.left}, {"right", s.right}};
            for (auto [side, kind] : sides)
                if (kind) {
                    out += " fo:border-";
                    out += side;
                    out += "=\"";
                    out += lineOf(kind);
                    out += "\"";
                }
            out += "/>";
        }
        if (s.linkLook)
            out += "<style:text-properties fo:color=\"#323cc4\" style:text-underline-style=\"solid\""
                   " style:text-underline-width=\"auto\" style:text-underline-color=\"#323cc4\"/>";
        out += "</style:style>";
    }
    // A new document's own search settings, which a loaded one would otherwise take from the format.
    out += "</office:automatic-styles><office:body><office:spreadsheet>"
           "<table:calculation-settings table:automatic-find-labels=\"false\""
           " table:use-regular-expressions=\"false\" table:use-wildcards=\"true\"/>";
    return out;
}

std::string tableStart(std::string_view name, int leadingCount, int leadingWidth) {
    std::string out = "<table:table table:name=\"";
    appendXmlAttribute(out, name);
    out += "\">";
    // The first leadingCount columns share one width style, which contentHead has to have written
    // for leadingWidth; every other column falls to the plain column element that follows.
    if (leadingCount > 0)
        out += "<table:table-column table:style-name=\"co" + std::to_string(leadingWidth) +
               "\" table:number-columns-repeated=\"" + std::to_string(leadingCount) + "\"/>";
    out += "<table:table-column/>";
    return out;
}

void appendCell(std::string& out, const OdsCell& cell, std::uint16_t style, int repeat) {
    out += "<table:table-cell";
    if (style != kNoStyle) {
        out += " table:style-name=\"ce";
        out += std::to_string(style);
        out += "\"";
    }
    switch (cell.kind) {
    case OdsCell::Empty:
        // Only an empty cell carries the repeat count; a cell with a value is written once
        // whatever repeat says.
        if (repeat > 1)
            out += " table:number-columns-repeated=\"" + std::to_string(repeat) + "\"";
        out += "/>";
        return;
    case OdsCell::Number: {
        char digits[40];
        // to_chars with no format gives the shortest text that reads back as the same double.
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, cell.number);
        (void)ec;
        out += " office:value-type=\"float\" office:value=\"";
        out.append(digits, end);
        out += "\"/>";
        return;
    }
    case OdsCell::Text:
    case OdsCell::Link:
        break;
    }
    out += " office:value-type=\"string\">";
    if (cell.kind == OdsCell::Link) {
        out += "<text:p><text:a xlink:href=\"";
        appendXmlAttribute(out, cell.url);
        out += "\" xlink:type=\"simple\">";
        // A link's text is the field's own, taken as it stands: blanks need no coding there.
        appendXmlText(out, cell.text);
        out += "</text:a></text:p>";
    } else {
        // Each line of a cell is a paragraph of its own, as the office keeps it.
        std::size_t start = 0;
        // A text with n line feeds gives n + 1 paragraphs, so "a\n" ends with an empty one.
        for (;;) {
            const std::size_t end = cell.text.find('\n', start);
            out += "<text:p>";
            appendParagraphText(
                out, std::string_view(cell.text).substr(start, end == std::string::npos ? end : end - start));
            out += "</text:p>";
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    out += "</table:table-cell>";
}

std::string contentTail() {
    return "</office:spreadsheet></office:body></office:document-content>\n";
}

} // namespace darvick::calc::ods
