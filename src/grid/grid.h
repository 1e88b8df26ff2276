#pragma once
// The expansion grid: the search list as a table with one row per entry and one column per path level,
// in one of three layouts. Row 0 holds the headers, column 0 the row number, column 1 the folder marker,
// column n+1 path level n.
//
// Cells are not kept as strings: a level cell is a piece of its entry's path text, a blank or a branch
// mark, and a row number is made when asked for, so a million rows cost a few bytes each beyond the
// search list. A grid therefore refers to the search list it was built from: that list must outlive the
// grid and stay unchanged (a new walk calls dropSearchList() before it replaces the list).

#include "explore/search_result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace darvick {

// The layouts, numbered as the layout choice's items.
enum class ExMode : int { AllData = 0, Tree = 1, Branch = 2 };

// A layout item index as a layout; any other index counts as the all-data layout.
ExMode exModeFromIndex(int index);

// The layouts by the names the command line gives them.
struct LayoutName {
    std::string_view name;
    ExMode mode;
};
inline constexpr LayoutName kLayoutNames[] = {
    {"all", ExMode::AllData},
    {"tree", ExMode::Tree},
    {"branch", ExMode::Branch},
};

// One cell's text. A level cell views the search list; a row number lives inside the value, so take
// view() from a named CellText (calling it on a temporary does not compile) or use str().
class CellText {
public:
    CellText() = default;
    explicit CellText(std::string_view text) : text_(text) {}
    static CellText number(std::size_t n);

    std::string_view view() const& { return len_ ? std::string_view(digits_, len_) : text_; }
    std::string_view view() const&& = delete;
    std::string str() const { return std::string(len_ ? std::string_view(digits_, len_) : text_); }
    bool empty() const { return len_ == 0 && text_.empty(); }

    friend bool operator==(const CellText& a, std::string_view b) { return a.view() == b; }

private:
    std::string_view text_;
    char digits_[24] = {};
    unsigned char len_ = 0;
};

// All cells of one row at once, for writers that go row by row (cheaper than cell() per column). The
// views stay valid while the grid lives and this object is neither changed nor moved.
struct RowCells {
    RowCells() = default;
    RowCells(const RowCells&) = delete;
    RowCells& operator=(const RowCells&) = delete;

    std::vector<std::string_view> cells;
    char number[24] = {};
};

// The hyperlink targets, one per data row that was built (line i for grid row i+1): the entry's path
// (made absolute when the list's is not), or with relative links the path with the link base replaced
// by "./". Made on demand from the list.
class LinkList {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string operator[](std::size_t i) const;
    void appendTo(std::string& out, std::size_t i) const;
    bool relative() const { return relative_; }
    // The folder relative links start from ("" for absolute links).
    const std::string& base() const { return base_; }

private:
    friend class Grid;
    friend struct GridBuilder;
    const PathList* paths_ = nullptr;
    std::string base_;
    std::string from_; // the folder a relative path of the list stands in
    bool relative_ = false;
    std::size_t count_ = 0;
};

class Grid {
public:
    // Header row included: entries + 1 after an expansion; 1 after an empty list.
    std::size_t rowCount() const { return rows_; }
    // 2 + the deepest entry's level count, at least 3.
    std::size_t columnCount() const { return cols_; }
    // Entries the grid shows (0 when it is blank or before any expansion).
    std::size_t dataRowCount() const { return blank_ || rows_ == 0 ? 0 : rows_ - 1; }

    // Empty text outside the grid.
    CellText cell(std::size_t row, std::size_t col) const;
    // Fills out.cells with the row's columnCount() cells.
    void rowCells(std::size_t row, RowCells& out) const;

    // The marker of data row row (1-based): true for "D". The folder test was made when the row was built.
    bool isFolderRow(std::size_t row) const;
    // The search list path of data row row (1-based); "" when the grid is blank.
    std::string_view entryPath(std::size_t row) const;
    // The search list index of data row row.
    static std::size_t entryIndex(std::size_t row) { return row - 1; }

    // The layout the grid was built with.
    ExMode mode() const { return mode_; }
    // True when every cell is empty (after a stop, an empty list, or clearCells()).
    bool blank() const { return blank_; }

    // Empty unless hyperlinks were on.
    const LinkList& links() const { return links_; }
    // Totals in KiB: [0] all file rows, [k] the files whose own name stands in column k+2; length
    // columnCount() + 1. Empty unless the expansion ran in level-copy mode and finished.
    const std::vector<std::int64_t>& sumFSize() const { return sumFSize_; }

    // Empties every cell and keeps the size (links and totals stay, as after a stopped expansion).
    void clearCells();
    // A new walk is about to replace the search list: cells emptied (size kept), links and totals
    // dropped, nothing refers to the list afterwards.
    void dropSearchList();

private:
    friend struct GridBuilder;
    enum LevelState : unsigned char { Shown = 1, Differs = 2 };

    std::string_view levelCell(std::size_t row, std::size_t level, std::size_t levels,
                               std::string_view levelText) const;
    bool differs(std::size_t row, std::size_t level) const;
    std::string_view mark(std::string_view parentName) const;
    std::string_view header(std::size_t col) const;

    const PathList* paths_ = nullptr;
    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
    std::size_t builtRows_ = 0;
    ExMode mode_ = ExMode::AllData;
    bool blank_ = true;
    std::vector<unsigned char> folder_;
    // Tree layouts: per row the first level whose key differs from the rows above (deeper levels
    // differ too for every list a walk makes; rows where that does not hold are kept in irregular_).
    std::vector<std::uint32_t> firstDiffer_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> irregular_; // row, offset into irregularBits_
    std::vector<unsigned char> irregularBits_;                       // per level: 1 when its key differs
    std::vector<std::string> headers_;
    std::string marks_; // "└" and as many "─" as the longest mark needs; a mark is a prefix of it
    LinkList links_;
    std::vector<std::int64_t> sumFSize_;
};

struct ExpandOptions {
    ExMode layout = ExMode::AllData;
    bool hyperlinks = false;    // the hyperlink check box at the start
    bool relativeLinks = false; // the relative-link check box at the start
    int locNum = 1;             // 1: the search started at the path field, 2: at the parent-folder field
    std::string pathField;      // ComboBox5's text
    std::string parentField;    // Edit3's text
    bool levelCopy = false;     // LyCpyFlg of the walk that made the list: read sizes, make the totals
    // The folder a list walked from a relative root stands in (a command's working folder): an
    // absolute link must name its entry wherever the document is read, and a relative one must find
    // its base in the entry's path.
    std::string workingFolder;
};

// What a caller sees of a running expansion; called on the expanding thread at each progress point.
class ExpandObserver {
public:
    virtual ~ExpandObserver() = default;
    // Grid row `row` (1-based) of `total` is about to be built: called at row 1, every progressStep(total)-th
    // entry after it, and the last row.
    virtual void progress(std::size_t row, std::size_t total) {
        (void)row;
        (void)total;
    }
    // Polled right after each progress point; true stops the expansion there.
    virtual bool stopRequested() { return false; }
};

struct ExpandResult {
    Grid grid;
    bool stopped = false;
    // Entries turned into rows (all of them unless stopped).
    std::size_t rowsBuilt = 0;
    // The row count field afterwards: the number of entries, "" after a stop.
    std::string rowCountField;
};

// Progress step for a list of n entries: 10 * round(n / 1000), or 2 when that is below 10.
std::size_t progressStep(std::size_t n);

// Builds the grid. The marker's folder test reads the disk; everything else is pure.
ExpandResult expandGrid(const SearchResult& list, const ExpandOptions& options, ExpandObserver& observer);

// "1st", "2nd", "3rd", then "4th", "5th" ... "11th", "21th" (decimal and "th").
std::string levelOrdinal(std::size_t level);

// The split position list as the window starts with it (its fifth item has a trailing blank).
std::vector<std::string> initialSplitPositionItems();
// The list the position-add button makes for a grid of columnCount columns: columnCount - 3 ordinals.
std::vector<std::string> splitPositionItems(std::size_t columnCount);
// Whether the position-add button is shown after an expansion.
bool splitButtonShown(std::size_t itemCount, std::size_t columnCount);

} // namespace darvick
