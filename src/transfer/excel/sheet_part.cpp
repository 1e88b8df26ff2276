/*
 * A RowSink that turns the cell stream of SheetCells into one worksheet part and its link
 * relationships. Each piece of the part goes into its own DeflatedText, so it is compressed as it
 * is written. A row's cells are held, with their texts copied, until the next row starts, and the
 * part's extents are tracked for its dimension. The calls must come in this order: rowLevel and
 * cell for rising rows, then endRows, complete and addTo. The head is built last, because it needs
 * the extents, widths and outline depth, but it is stored first.
 */
#include "transfer/excel/sheet_part.h"

#include "transfer/excel/xml_text.h"
#include "transfer/excel/zip_file.h"

#include <algorithm>
#include <cmath>

namespace darvick::transfer::excel {

namespace {

// Column widths are stored as the width in characters the cell's pixels come to, in 1/256 steps.
double storedWidth(double width) {
    // Widths under one character scale by 12 pixels, others by 7 plus 5 of padding; the pixels are
    // then cut down to 1/256 of a character. Width 8.43 gives 59 + 5 = 64 px, and 64 / 7 * 256 =
    // 2340.57 is floored to 2340, which stores 9.140625.
    const double pixels = width < 1.0 ? std::floor(width * 12.0 + 0.5) : std::floor(width * 7.0 + 0.5) + 5.0;
    return std::floor(pixels / 7.0 * 256.0) / 256.0;
}

} // namespace

SheetPart::SheetPart(Deflater& deflater, StyleTable& styles, std::size_t pieceBytes, bool selected)
    : styles_(&styles), selected_(selected), head_(deflater, pieceBytes), rows_(deflater, pieceBytes),
      middle_(deflater, pieceBytes), links_(deflater, pieceBytes, kLinkListLevel), end_(deflater, pieceBytes),
      relationships_(deflater, pieceBytes, kLinkListLevel) {
    // Reserving room past one piece lets a row grow beyond pieceBytes before flushIfFull without
    // the buffer moving.
    rows_.buffer().reserve(pieceBytes + 4096);
}

// The open row is written out before the next begins. The extents also count rows that only carry
// an outline level.
void SheetPart::startRow(std::uint32_t row0, int level) {
    endRow();
    row_ = row0;
    rowLevel_ = level;
    rowHasCells_ = false;
    rowMin_ = std::min(rowMin_, row0);
    rowMax_ = std::max(rowMax_, row0);
}

void SheetPart::endRow() {
    if (row_ < 0)
        return;
    std::string& out = rows_.buffer();
    // The held cells are written only now; their views point into held_, which is cleared right
    // after.
    for (const HeldCell& h : rowCells_) {
        SheetCell c;
        c.row0 = h.row0;
        c.col0 = h.col0;
        c.kind = h.kind;
        c.style = h.style;
        c.text = std::string_view(held_).substr(h.text, h.textSize);
        c.url = std::string_view(held_).substr(h.url, h.urlSize);
        c.number = h.number;
        write(c);
    }
    rowCells_.clear();
    held_.clear();
    // A row with only an outline level is written as an empty element that still carries its
    // level.
    if (!rowHasCells_) {
        out += "<row r=\"";
        appendUnsigned(out, static_cast<std::uint64_t>(row_) + 1);
        out += "\" outlineLevel=\"";
        appendUnsigned(out, static_cast<std::uint64_t>(rowLevel_));
        out += "\"/>";
    } else {
        out += "</row>";
    }
    row_ = -1;
    rows_.flushIfFull();
}

void SheetPart::rowLevel(std::uint32_t row0, int level) {
    startRow(row0, level);
    maxLevel_ = std::max(maxLevel_, level);
}

void SheetPart::cell(const SheetCell& c) {
    // A cell of another row opens that row at level 0; after rowLevel, cells of the same row keep
    // the row it opened.
    if (row_ != static_cast<std::int64_t>(c.row0))
        startRow(c.row0, 0);
    colMin_ = std::min<std::uint32_t>(colMin_, c.col0);
    colMax_ = std::max<std::uint32_t>(colMax_, c.col0);
    // A row is written once the next one begins: only then is it known not to be the sheet's last.
    HeldCell h{c.row0, c.col0, c.kind, c.style, held_.size(), c.text.size(), 0, c.url.size(), c.number};
    // Texts are copied because the sink's views may point into storage the caller reuses for its
    // next cell.
    held_ += c.text;
    h.url = held_.size();
    held_ += c.url;
    rowCells_.push_back(h);
}

void SheetPart::write(const SheetCell& c) {
    std::string& out = rows_.buffer();
    if (!rowHasCells_) {
        rowHasCells_ = true;
        out += "<row r=\"";
        appendUnsigned(out, std::uint64_t{c.row0} + 1);
        if (rowLevel_ > 0) {
            out += "\" outlineLevel=\"";
            appendUnsigned(out, static_cast<std::uint64_t>(rowLevel_));
        }
        out += "\">";
    }
    out += "<c r=\"";
    appendCellName(out, c.row0, c.col0);
    // The style number is assigned at this point, when the cell is written, and index 0, the plain
    // look, leaves out the s attribute.
    if (const std::uint32_t s = styles_->index(c.style)) {
        out += "\" s=\"";
        appendUnsigned(out, s);
    }
    switch (c.kind) {
    case CellKind::Blank:
        out += "\"/>";
        break;
    case CellKind::Number:
        out += "\"><v>";
        appendNumber(out, c.number);
        out += "</v></c>";
        break;
    case CellKind::String:
        out += keepsSpace(c.text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                  : "\" t=\"inlineStr\"><is><t>";
        appendCellText(out, c.text);
        out += "</t></is></c>";
        // linkCount_ numbers both the hyperlink's r:id and its relationship Id, so the nth link is
        // rIdn in both streams; the first link also opens both lists.
        if (!c.url.empty()) {
            ++linkCount_;
            std::string& l = links_.buffer();
            if (linkCount_ == 1)
                l += "<hyperlinks>";
            l += "<hyperlink ref=\"";
            appendCellName(l, c.row0, c.col0);
            l += "\" r:id=\"rId";
            appendUnsigned(l, linkCount_);
            l += "\"/>";
            links_.flushIfFull();
            std::string& r = relationships_.buffer();
            if (linkCount_ == 1)
                r += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
            r += "<Relationship Id=\"rId";
            appendUnsigned(r, linkCount_);
            r += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                 "Target=\"";
            r += c.url; // percent-encoded: nothing in it needs an entity
            r += "\" TargetMode=\"External\"/>";
            relationships_.flushIfFull();
        }
        break;
    }
    rows_.flushIfFull();
}

void SheetPart::head() {
    const SheetSettings& s = settings_;
    std::string& out = head_.buffer();
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    if (s.outline)
        out += "<sheetPr><outlinePr summaryBelow=\"0\"/></sheetPr>";
    out += "<dimension ref=\"";
    // The dimension is A1 with no rows, and column A when rows carry only outline levels.
    if (rowMin_ == UINT32_MAX)
        out += "A1";
    else if (colMin_ == UINT32_MAX)
        appendRangeName(out, rowMin_, 0, rowMax_, 0);
    else
        appendRangeName(out, rowMin_, colMin_, rowMax_, colMax_);
    out += selected_ ? "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\""
                     : "\"/><sheetViews><sheetView workbookViewId=\"0\"";
    // The freeze settings name the first scrolling cell, 1-based; they become counts of frozen
    // rows and columns. freezeRow 2 with freezeCol 0 gives ySplit 1, topLeftCell A2 and the
    // bottomLeft pane.
    const std::uint32_t r = s.freezeRow > 0 ? s.freezeRow - 1 : 0, c = s.freezeCol > 0 ? s.freezeCol - 1 : 0;
    if (r == 0 && c == 0) {
        out += "/>";
    } else {
        out += "><pane ";
        if (c > 0) {
            out += "xSplit=\"";
            appendUnsigned(out, c);
            out += "\" ";
        }
        if (r > 0) {
            out += "ySplit=\"";
            appendUnsigned(out, r);
            out += "\" ";
        }
        out += "topLeftCell=\"";
        appendCellName(out, r, c);
        if (r > 0 && c > 0) {
            out +=
                "\" activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"topRight\" activeCell=\"";
            appendCellName(out, 0, c);
            out += "\" sqref=\"";
            appendCellName(out, 0, c);
            out += "\"/><selection pane=\"bottomLeft\" activeCell=\"";
            appendCellName(out, r, 0);
            out += "\" sqref=\"";
            appendCellName(out, r, 0);
            out += "\"/><selection pane=\"bottomRight\"/>";
        } else if (r > 0) {
            out += "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>";
        } else {
            out += "\" activePane=\"topRight\" state=\"frozen\"/><selection pane=\"topRight\"/>";
        }
        out += "</sheetView>";
    }
    out += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"";
    if (maxLevel_ > 0) {
        out += " outlineLevelRow=\"";
        appendUnsigned(out, static_cast<std::uint64_t>(maxLevel_));
        out += '"';
    }
    out += "/>";
    if (!s.widths.empty()) {
        out += "<cols>";
        for (const auto& [col, width] : s.widths) {
            out += "<col min=\"";
            appendUnsigned(out, col);
            out += "\" max=\"";
            appendUnsigned(out, col);
            out += "\" width=\"";
            appendNumber(out, storedWidth(width));
            // Columns at the default width are listed without customWidth.
            out += width == kDefaultColumnWidth ? "\"/>" : "\" customWidth=\"1\"/>";
        }
        out += "</cols>";
    }
    // With no rows the sheet data is self-closed, and complete then adds no closing tag.
    out += rowMin_ == UINT32_MAX ? "<sheetData/>" : "<sheetData>";
    head_.flush();
}

void SheetPart::endRows(const SheetSettings& s) {
    settings_ = s;
    // The filter's bottom-right corner widens the 0-based extents so the dimension covers it. A
    // filter to row 50 over data in rows 0 to 9 makes rowMax_ 49.
    if (const auto& f = s.filter) {
        rowMin_ = std::min(rowMin_, f->row2 - 1);
        rowMax_ = std::max(rowMax_, f->row2 - 1);
        colMin_ = std::min(colMin_, f->col2 - 1);
        colMax_ = std::max(colMax_, f->col2 - 1);
    }
}

void SheetPart::complete() {
    const SheetSettings& s = settings_;
    // Writing the last row first assigns its style numbers and settles the extents that head()
    // reads.
    endRow();
    rows_.flush();
    head();
    std::string& mid = middle_.buffer();
    if (rowMin_ != UINT32_MAX)
        mid += "</sheetData>";
    if (const auto& f = s.filter) {
        mid += "<autoFilter ref=\"";
        appendRangeName(mid, f->row1 - 1, f->col1 - 1, f->row2 - 1, f->col2 - 1);
        mid += "\"/>";
    }
    middle_.flush();
    // The closing tags are added only when a link opened the lists.
    if (linkCount_ > 0) {
        links_.append("</hyperlinks>");
        relationships_.append("</Relationships>");
    }
    links_.flush();
    relationships_.flush();
    std::string& end = end_.buffer();
    end += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/>";
    if (s.ignoreRow2 != 0) {
        end += "<ignoredErrors><ignoredError sqref=\"";
        // The ignored range is stored 1-based and is written 0-based.
        appendRangeName(end, s.ignoreRow1 - 1, s.ignoreCol1 - 1, s.ignoreRow2 - 1, s.ignoreCol2 - 1);
        end += "\" numberStoredAsText=\"1\"/></ignoredErrors>";
    }
    end += "</worksheet>";
    end_.flush();
}

void SheetPart::addTo(ZipFile& zip, std::size_t number) const {
    const std::string n = std::to_string(number);
    // The part is the head, rows, middle, links and end streams joined in that order; the
    // relationships part is added only when there are links.
    zip.add("xl/worksheets/sheet" + n + ".xml", {&head_, &rows_, &middle_, &links_, &end_});
    if (linkCount_ > 0)
        zip.add("xl/worksheets/_rels/sheet" + n + ".xml.rels", {&relationships_});
}

} // namespace darvick::transfer::excel
