/*
 * Builds every cell of the expansion grid on demand from the search list instead of storing
 * strings. Row 0 gives the headers, column 0 a formatted row number and column 1 the D/F marker.
 * The other columns take one level of the entry's path, split afresh on each call. levelCell() and
 * differs() then apply the layout: text, blank or branch mark. LinkList turns list paths into link
 * targets, and the free functions size progress steps and the split-position list.
 */
#include "grid/grid.h"

#include "platform/path_rules.h"

#include <algorithm>
#include <charconv>

namespace darvick {

// Index 1 gives the tree layout and 2 the branch layout; 0, negatives and any larger index all
// give the all-data layout.
ExMode exModeFromIndex(int index) {
    return index == 1 ? ExMode::Tree : index == 2 ? ExMode::Branch : ExMode::AllData;
}

CellText CellText::number(std::size_t n) {
    CellText c;
    // A size_t has at most 20 decimal digits, so it always fits the 24-byte buffer; a nonzero len_
    // is what makes view() read the digits, e.g. number(42) stores "42" with len_ 2.
    auto res = std::to_chars(c.digits_, c.digits_ + sizeof c.digits_, n);
    c.len_ = static_cast<unsigned char>(res.ptr - c.digits_);
    return c;
}

std::string LinkList::operator[](std::size_t i) const {
    std::string out;
    appendTo(out, i);
    return out;
}

void LinkList::appendTo(std::string& out, std::size_t i) const {
    // Without a list or past the built rows this appends nothing, so operator[] then returns "".
    if (!paths_ || i >= count_)
        return;
    std::string_view path = (*paths_)[i];
    std::string named;
    // A path starting with the separator is taken as absolute and left alone; only a relative one
    // is joined to from_.
    if (!from_.empty() && !path.empty() && path.front() != paths::kSeparator) {
        // named owns the joined text so that path can keep viewing it until the append below.
        named = paths::pathFrom(from_, path);
        path = named;
    }
    if (relative_)
        paths::appendRelativeLink(out, path, base_);
    else
        out += path;
}

namespace {

// Characters of UTF-8 text, counting each code point once (stray continuation bytes of invalid text
// count with their lead, which is what a replacement character would show).
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

constexpr std::string_view kMarkCorner = "\u2514";
constexpr std::string_view kMarkDash = "\u2500";

} // namespace

std::string_view Grid::header(std::size_t col) const {
    return col < headers_.size() ? std::string_view(headers_[col]) : std::string_view{};
}

std::string_view Grid::mark(std::string_view parentName) const {
    // One dash per four characters of the parent's name, counted as code points: "Documents" (9
    // characters) gives the corner plus 2 dashes. The byte length comes from the mark pieces' own
    // sizes, and min() keeps it inside marks_.
    std::size_t len = kMarkCorner.size() + kMarkDash.size() * (characterCount(parentName) / 4);
    return std::string_view(marks_).substr(0, std::min(len, marks_.size()));
}

bool Grid::differs(std::size_t row, std::size_t level) const {
    // With no per-row data, as in the all-data layout, every level counts as differing.
    if (firstDiffer_.empty())
        return true;
    std::uint32_t first = firstDiffer_[row - 1];
    if (first != UINT32_MAX)
        return level >= first;
    // UINT32_MAX marks an irregular row, which is looked up by binary search, so irregular_ must
    // be sorted by row; a row missing from it counts as differing at every level.
    auto it = std::lower_bound(irregular_.begin(), irregular_.end(),
                               std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(row), 0));
    if (it == irregular_.end() || it->first != row)
        return true;
    return irregularBits_[it->second + level] != 0;
}

std::string_view Grid::levelCell(std::size_t row, std::size_t level, std::size_t levels,
                                 std::string_view levelText) const {
    if (level >= levels)
        return {};
    // The last level is the entry's own name and always shows, whatever the layout.
    if (mode_ == ExMode::AllData || level + 1 == levels || differs(row, level))
        return levelText;
    // The branch layout puts a mark on a repeated level whose next level differs, sized by this
    // level's text; row 1 never gets one. Tree rows leave repeated levels blank.
    if (mode_ == ExMode::Branch && row > 1 && differs(row, level + 1))
        return mark(levelText);
    return {};
}

CellText Grid::cell(std::size_t row, std::size_t col) const {
    // Testing blank_ first also empties the header row of a blank grid.
    if (blank_ || row >= rows_ || col >= cols_)
        return {};
    if (row == 0)
        return CellText(header(col));
    // Rows past builtRows_ belong to entries a stopped expansion never reached.
    if (row > builtRows_)
        return {};
    if (col == 0)
        return CellText::number(row);
    if (col == 1)
        return CellText(folder_[row - 1] ? "D" : "F");
    // The vector is reused between calls so splitting does not allocate each time, and each thread
    // has its own.
    thread_local std::vector<paths::PathLevel> levels;
    paths::splitLevelsWithKeys((*paths_)[row - 1], levels);
    std::size_t j = col - 2;
    if (j >= levels.size())
        return {};
    return CellText(levelCell(row, j, levels.size(), levels[j].text));
}

void Grid::rowCells(std::size_t row, RowCells& out) const {
    // assign() first, so every call leaves exactly cols_ entries, empty ones on the early returns.
    out.cells.assign(cols_, std::string_view{});
    if (blank_ || row >= rows_)
        return;
    if (row == 0) {
        for (std::size_t c = 0; c < cols_; ++c)
            out.cells[c] = header(c);
        return;
    }
    if (row > builtRows_)
        return;
    // The row number is written into out.number so its view lives in out, which is why RowCells
    // cannot be copied.
    auto res = std::to_chars(out.number, out.number + sizeof out.number, row);
    out.cells[0] = std::string_view(out.number, static_cast<std::size_t>(res.ptr - out.number));
    out.cells[1] = folder_[row - 1] ? "D" : "F";
    thread_local std::vector<paths::PathLevel> levels;
    paths::splitLevelsWithKeys((*paths_)[row - 1], levels);
    // j + 2 < cols_ drops levels deeper than the grid has columns.
    for (std::size_t j = 0; j < levels.size() && j + 2 < cols_; ++j)
        out.cells[j + 2] = levelCell(row, j, levels.size(), levels[j].text);
}

bool Grid::isFolderRow(std::size_t row) const {
    return !blank_ && row >= 1 && row <= builtRows_ && folder_[row - 1];
}

std::string_view Grid::entryPath(std::size_t row) const {
    if (blank_ || row < 1 || row > builtRows_)
        return {};
    return (*paths_)[row - 1];
}

void Grid::clearCells() {
    // Only the flag changes; list, links and totals are kept.
    blank_ = true;
}

void Grid::dropSearchList() {
    blank_ = true;
    paths_ = nullptr;
    builtRows_ = 0;
    folder_ = {};
    firstDiffer_ = {};
    irregular_ = {};
    irregularBits_ = {};
    links_ = LinkList{};
    sumFSize_ = {};
}

std::size_t progressStep(std::size_t n) {
    // n = 2500 gives 10 * 3 = 30, n = 1400 gives 10, and n = 400 gives 0, which becomes 2.
    std::size_t s = 10 * ((n + 500) / 1000);
    return s < 10 ? 2 : s;
}

std::string levelOrdinal(std::size_t level) {
    switch (level) {
    case 1:
        return "1st";
    case 2:
        return "2nd";
    case 3:
        return "3rd";
    default:
        return std::to_string(level) + "th";
    }
}

std::vector<std::string> initialSplitPositionItems() {
    return {"1st", "2nd", "3rd", "4th", "5th ", "6th", "7th"};
}

std::vector<std::string> splitPositionItems(std::size_t columnCount) {
    std::vector<std::string> items;
    // One ordinal per level column after the first three: 5 columns give "1st" and "2nd", fewer
    // than 4 give none.
    for (std::size_t i = 1; i + 3 <= columnCount; ++i)
        items.push_back(levelOrdinal(i));
    return items;
}

bool splitButtonShown(std::size_t itemCount, std::size_t columnCount) {
    // columnCount > 3 is tested first so the unsigned subtraction cannot wrap.
    return columnCount > 3 && itemCount < columnCount - 3;
}

} // namespace darvick
