// xl/styles.xml: the looks the cells use, each number format, font and border listed once in the order
// the looks first need it.

#include "transfer/excel/package_parts.h"
#include "transfer/excel/xml_text.h"

#include <algorithm>

namespace darvick::transfer::excel {

// The key a default-constructed CellStyle packs to, the look of a cell with nothing set.
const std::uint32_t StyleTable::kPlainKey = CellStyle{}.key();

namespace {

// Returns the formatCode text of a custom number format. General has none and yields null, but
// stylesPart never asks for it, because General styles never enter the custom format list.
const char* formatCode(NumberFormat f) {
    switch (f) {
    case NumberFormat::Text:
        return "@";
    case NumberFormat::Number:
        return "#";
    case NumberFormat::Thousands:
        return "#,##0";
    case NumberFormat::DateTime:
        return "yyyy/mm/dd h:mm:ss";
    case NumberFormat::General:
        break;
    }
    return nullptr;
}

// Index of value in list, added at the end when new.
template <typename T> std::uint32_t indexIn(std::vector<T>& list, const T& value) {
    // A linear search, so indices follow first-seen order and equal values share one index; adding
    // A, B, A yields 0, 1, 0.
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) {
        list.push_back(value);
        return static_cast<std::uint32_t>(list.size() - 1);
    }
    return static_cast<std::uint32_t>(it - list.begin());
}

// One entry of the fonts list; a default Font is entry 0, the font the plain style entries refer
// to.
struct Font {
    std::uint8_t size = 11;
    bool link = false;
    bool operator==(const Font&) const = default;
};

struct Border {
    std::uint8_t left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Border&) const = default;
};

// Writes one border side with automatic colour: weight 0 gives an empty element, 2 a medium line
// and any other value a thin one, so weight 1 on "left" gives <left style="thin"><color
// auto="1"/></left>.
void appendSide(std::string& out, const char* side, std::uint8_t weight) {
    out += '<';
    out += side;
    if (weight == 0) {
        out += "/>";
        return;
    }
    out += weight == 2 ? " style=\"medium\"><color auto=\"1\"/></" : " style=\"thin\"><color auto=\"1\"/></";
    out += side;
    out += '>';
}

} // namespace

std::string stylesPart(const StyleTable& styles) {
    std::vector<NumberFormat> formats;
    // Entry 0 of fonts and borders is the plain one that the default entries below point to, so a
    // style with no font or border change gets index 0 and no apply flag.
    std::vector<Font> fonts{Font{}};
    std::vector<Border> borders{Border{}};
    struct Xf {
        std::uint32_t numFmt = 0, font = 0, border = 0;
        bool alignLeft = false;
    };
    std::vector<Xf> xfs;
    // Each stored key becomes one cellXfs entry in keys() order; because the plain entry is
    // written first, keys()[i] ends up as entry i + 1.
    for (std::uint32_t key : styles.keys()) {
        const CellStyle s = CellStyle::fromKey(key);
        Xf x;
        // Custom formats are numbered from 164 in the order first met, the same ids the numFmts
        // element writes below.
        if (s.format != NumberFormat::General)
            x.numFmt = 164 + indexIn(formats, s.format);
        x.font = indexIn(fonts, Font{s.fontSize, s.link});
        x.border = indexIn(borders, Border{s.left, s.right, s.top, s.bottom});
        x.alignLeft = s.alignLeft;
        xfs.push_back(x);
    }

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // numFmts is left out entirely when every style uses General.
    if (!formats.empty()) {
        out += "<numFmts count=\"";
        appendUnsigned(out, formats.size());
        out += "\">";
        for (std::size_t i = 0; i < formats.size(); ++i) {
            out += "<numFmt numFmtId=\"";
            appendUnsigned(out, 164 + i);
            out += "\" formatCode=\"";
            appendXmlAttribute(out, formatCode(formats[i]));
            out += "\"/>";
        }
        out += "</numFmts>";
    }
    out += "<fonts count=\"";
    appendUnsigned(out, fonts.size());
    out += "\">";
    for (const Font& f : fonts) {
        // A link font is underlined and uses a fixed colour; other fonts use theme colour 1.
        out += f.link ? "<font><u/><sz val=\"" : "<font><sz val=\"";
        appendUnsigned(out, f.size);
        out += f.link ? "\"/><color rgb=\"FF0563C1\"/>" : "\"/><color theme=\"1\"/>";
        out += "<name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>";
    }
    // Two fixed fills are written, and every entry uses fill 0.
    out += "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
           "patternType=\"gray125\"/></fill></fills><borders count=\"";
    appendUnsigned(out, borders.size());
    out += "\">";
    for (const Border& b : borders) {
        out += "<border>";
        appendSide(out, "left", b.left);
        appendSide(out, "right", b.right);
        appendSide(out, "top", b.top);
        appendSide(out, "bottom", b.bottom);
        out += "<diagonal/></border>";
    }
    out += "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "</cellStyleXfs><cellXfs count=\"";
    // The count includes the plain entry written first.
    appendUnsigned(out, xfs.size() + 1);
    out += "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (const Xf& x : xfs) {
        out += "<xf numFmtId=\"";
        appendUnsigned(out, x.numFmt);
        out += "\" fontId=\"";
        appendUnsigned(out, x.font);
        out += "\" fillId=\"0\" borderId=\"";
        appendUnsigned(out, x.border);
        out += "\" xfId=\"0\"";
        // Apply flags are set only where an index differs from the plain entry's 0.
        if (x.numFmt)
            out += " applyNumberFormat=\"1\"";
        if (x.font)
            out += " applyFont=\"1\"";
        if (x.border)
            out += " applyBorder=\"1\"";
        out += x.alignLeft ? " applyAlignment=\"1\"><alignment horizontal=\"left\"/></xf>" : "/>";
    }
    out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
           "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
    return out;
}

} // namespace darvick::transfer::excel
