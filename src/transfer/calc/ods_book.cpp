/*
 * Builds an OpenDocument spreadsheet file directly, sheet by sheet: each row is appended as XML to
 * the body of the most recently added sheet, and write packs all the parts into a zip. A cell's
 * look (frame lines, number format, spare block, link look) is derived from that sheet's
 * OdsSheetLook. The resulting style keys are collected in styles_ so the content head can declare
 * them at the end. Calls go addSheet, then setLook, then addRow in rising row order, because
 * setLook and addRow act only on the last sheet. write closes every sheet's groups and table, so
 * it ends the building; all sheets share one deflater.
 */
#include "transfer/calc/ods_book.h"

#include "transfer/calc/ods_parts.h"
#include "transfer/excel/zip_file.h"
#include "transfer/utf8_text.h"

#include <algorithm>
#include <cerrno>

namespace darvick::calc {

namespace {

constexpr std::uint16_t kNoStyle = 0xFFFF;
// Piece size every DeflatedText here is made with: 1 MiB.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

} // namespace

// Case folding is ASCII only: "Sheet1" equals "SHEET1", but bytes at or above 0x80 must match
// exactly, so UTF-8 letters such as "Ä" and "ä" differ.
bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && (x >= 0x80 || y >= 0x80 || std::tolower(x) != std::tolower(y)))
            return false;
    }
    return true;
}

// Rejects control bytes below 0x20 other than tab and newline (so '\r' fails too). Also rejects
// U+FFFE and U+FFFF; masking the last byte with 0xFE matches both BE and BF.
bool odsCanHold(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n')
            return false;
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

bool odsValidSheetName(std::string_view name) {
    if (name.empty() || name.front() == '\'' || name.back() == '\'')
        return false;
    return name.find_first_of("[]*?:/\\") == std::string_view::npos;
}

// nextRow is the row addRow writes next; level counts the row groups currently open in body.
struct OdsBook::Sheet {
    std::string name;
    OdsSheetLook look;
    std::unique_ptr<transfer::excel::DeflatedText> body;
    int nextRow = 0, level = 0;
    int styledRight = -1; // the last column a row must run to for its looks
    int leadingCount = 0, leadingWidth = 0;
};

OdsBook::OdsBook() : deflater_(1) {}

OdsBook::~OdsBook() = default;

void OdsBook::addSheet(std::string name) {
    auto sheet = std::make_unique<Sheet>();
    sheet->name = std::move(name);
    sheet->body = std::make_unique<transfer::excel::DeflatedText>(deflater_, kPieceBytes);
    sheets_.push_back(std::move(sheet));
}

// Needs a sheet to exist. Rows are written out to styledRight even when their data is shorter, so
// a frame, spare block or format column past the last value still gets its styled cells.
void OdsBook::setLook(OdsSheetLook look) {
    Sheet* sheet = sheets_.back().get();
    sheet->styledRight = std::max({look.frame.right, look.spare.right, look.standard.right});
    for (const auto& f : look.columnFormats)
        sheet->styledRight = std::max(sheet->styledRight, f.first);
    sheet->look = std::move(look);
}

const std::string& OdsBook::sheetName(int index) const {
    return sheets_[static_cast<std::size_t>(index)]->name;
}

bool OdsBook::hasSheet(std::string_view name) const {
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [&](const auto& s) { return equalNoCase(s->name, name); });
}

// The name is made valid UTF-8 before it is checked. The sheet's own index is skipped, so a sheet
// may be renamed to its own name in another case.
bool OdsBook::renameSheet(int index, const std::string& name) {
    const std::string valid = transfer::validUtf8(name);
    if (!odsValidSheetName(valid))
        return false;
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (static_cast<int>(i) != index && equalNoCase(sheets_[i]->name, valid))
            return false;
    sheets_[static_cast<std::size_t>(index)]->name = valid;
    return true;
}

// Later steps override earlier ones: frame lines (2 on the outer edges, 1 inside), then the
// standard block, then column formats between formatTop and formatBottom (the last matching entry
// wins), then the spare block. Example: the frame's top-left cell gets top 2 and left 2, plus
// bottom 1 and right 1 unless it is also the bottom row or right column.
std::uint16_t OdsBook::styleOf(const Sheet& sheet, int column, int row, bool linkLook) {
    const OdsSheetLook& look = sheet.look;
    ods::CellStyle s;
    if (look.frame.contains(column, row)) {
        s.top = row == look.frame.top ? 2 : 1;
        s.bottom = row == look.frame.bottom ? 2 : 1;
        s.left = column == look.frame.left ? 2 : 1;
        // The right edge is thick only when frameRightWidth equals kOdsFrameWidth.
        s.right = column != look.frame.right ? 1 : look.frameRightWidth == kOdsFrameWidth ? 2 : 1;
    }
    if (look.standard.contains(column, row))
        s.format = OdsFormat::Standard;
    if (row >= look.formatTop && row <= look.formatBottom)
        for (const auto& [c, format] : look.columnFormats)
            if (c == column)
                s.format = format;
    if (look.spare.contains(column, row)) {
        // The spare block is cleared of everything and keeps only its left line.
        s = {};
        s.left = column == look.spare.left ? 2 : 0;
    }
    s.linkLook = linkLook;
    if (!s.top && !s.bottom && !s.left && !s.right && s.format == OdsFormat::None && !s.linkLook)
        return kNoStyle;
    const std::uint16_t key = s.key();
    styles_.insert(key);
    return key;
}

// Emits close or open tags one level at a time until the level matches, e.g. from 2 to 0 two
// closing tags.
void OdsBook::closeGroups(Sheet& sheet, int level) {
    auto& out = sheet.body->buffer();
    for (; sheet.level > level; --sheet.level)
        out += "</table:table-row-group>";
    for (; sheet.level < level; ++sheet.level)
        out += "<table:table-row-group>";
}

void OdsBook::addRow(int row, const std::vector<OdsCell>& cells, int level) {
    Sheet& sheet = *sheets_.back();
    static const std::vector<OdsCell> none;
    // Skipped rows are filled with empty rows at level 0, which also closes any open groups before
    // this row.
    while (sheet.nextRow < row)
        addRow(sheet.nextRow, none, 0);
    closeGroups(sheet, level);
    std::string& out = sheet.body->buffer();
    out += "<table:table-row>";
    const int right = std::max(sheet.styledRight, static_cast<int>(cells.size()) - 1);
    static const OdsCell empty;
    // Empty cells of one look go as one repeated cell.
    std::uint16_t runStyle = kNoStyle;
    int run = 0;
    for (int c = 0; c <= right; ++c) {
        const OdsCell& cell = c < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c)] : empty;
        const std::uint16_t style = styleOf(sheet, c, row, cell.linkLook);
        // Consecutive empty cells with the same style build one run. Example: Empty, Empty, Text,
        // all with one style, give one cell repeated twice, then the text cell.
        if (cell.kind == OdsCell::Empty && (run == 0 || style == runStyle)) {
            runStyle = style;
            ++run;
            continue;
        }
        if (run > 0)
            ods::appendCell(out, empty, runStyle, run);
        run = 0;
        if (cell.kind == OdsCell::Empty) {
            runStyle = style;
            run = 1;
        } else {
            ods::appendCell(out, cell, style);
        }
    }
    if (run > 0)
        ods::appendCell(out, empty, runStyle, run);
    // A row with neither data nor styled columns still gets one cell, so the row element is not
    // left empty.
    if (right < 0)
        out += "<table:table-cell/>";
    out += "</table:table-row>";
    sheet.nextRow = row + 1;
    sheet.body->flushIfFull();
}

void OdsBook::setLeadingWidth(int sheet, int count, int width) {
    sheets_[static_cast<std::size_t>(sheet)]->leadingCount = count;
    sheets_[static_cast<std::size_t>(sheet)]->leadingWidth = width;
}

// Each sheet's table start is made here, after all rows, from the leading width set by then. The
// content head is built last because it declares every key styleOf collected and every distinct
// leading width, even though it comes first in content.xml.
bool OdsBook::write(int fd) {
    using transfer::excel::DeflatedText;
    std::set<int> widths;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<DeflatedText>> starts;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        Sheet& s = *sheets_[i];
        closeGroups(s, 0);
        s.body->buffer() += "</table:table>";
        s.body->flush();
        if (s.leadingCount > 0)
            widths.insert(s.leadingWidth);
        auto start = std::make_unique<DeflatedText>(deflater_, kPieceBytes);
        start->append(ods::tableStart(s.name, s.leadingCount, s.leadingWidth));
        start->flush();
        starts.push_back(std::move(start));
        names.push_back(s.name);
    }
    DeflatedText head(deflater_, kPieceBytes), tail(deflater_, kPieceBytes);
    head.append(ods::contentHead(styles_, widths));
    head.flush();
    tail.append(ods::contentTail());
    tail.flush();
    std::vector<const DeflatedText*> content{&head};
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        content.push_back(starts[i].get());
        content.push_back(sheets_[i]->body.get());
    }
    content.push_back(&tail);

    transfer::excel::ZipFile zip(fd);
    // The type first and uncompressed, where a reader looks for it.
    zip.addStored("mimetype", ods::kMimeType);
    zip.add("META-INF/manifest.xml", ods::manifestPart());
    zip.add("meta.xml", ods::metaPart());
    zip.add("styles.xml", ods::stylesPart());
    // With active_ out of range, the active name is left empty.
    const std::string active = active_ >= 0 && active_ < sheetCount() ? sheetName(active_) : std::string();
    zip.add("settings.xml", ods::settingsPart(names, active));
    zip.add("content.xml", content);
    if (!zip.finish()) {
        // EIO stands in whenever the zip reports a failure without an error number.
        error_ = zip.error() ? zip.error() : EIO;
        return false;
    }
    return true;
}

} // namespace darvick::calc
