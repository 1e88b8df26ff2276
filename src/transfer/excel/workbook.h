#pragma once
// An in-memory workbook shaped like the part of the spreadsheet object model the Excel writer uses:
// sheets named "Sheet1"…, lookup by name that raises for a missing sheet, renaming that raises for
// every name the application refuses, cell values with the "@" and "#" number formats, hyperlinks,
// borders, font size, alignment, column widths and Clear. save() writes it as an .xlsx file (see
// xlsx_save.cpp for the package and the modules that write its parts).
//
// Cells hold views of their texts: a text handed to putValue2 must outlive the workbook (the grid does);
// ownText() keeps a copy for texts made on the way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace darvick::transfer::excel {

// What the object model raises: a missing sheet, a refused name.
struct ExcelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class NumberFormat : std::uint8_t {
    General = 0,
    Text = 1,      // "@"
    Number = 2,    // "#"
    Thousands = 3, // "#,##0"
    DateTime = 4,  // "yyyy/mm/dd h:mm:ss"
};

// Border indices, line styles, weights and colour of the object model.
enum BorderIndex : int {
    DiagonalDown = 5,
    DiagonalUp = 6,
    EdgeLeft = 7,
    EdgeTop = 8,
    EdgeBottom = 9,
    EdgeRight = 10,
    InsideVertical = 11,
    InsideHorizontal = 12,
};
inline constexpr int kLineContinuous = 1;
inline constexpr int kLineNone = -4142;
inline constexpr int kWeightThin = 2;
inline constexpr int kWeightMedium = -4138;
inline constexpr int kColorAutomatic = -4105;
inline constexpr int kAlignLeft = -4131;

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;
inline constexpr std::size_t kMaxLinksPerSheet = 65530;
inline constexpr std::size_t kMaxLinkLength = 2079;
inline constexpr double kDefaultColumnWidth = 8.43;
inline constexpr double kDefaultFontSize = 11.0;

// A rectangle of 1-based sheet cells, corners included.
struct Range {
    std::uint32_t row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    static Range cell(std::uint32_t row, std::uint32_t col) { return {row, col, row, col}; }
    bool contains(std::uint32_t r, std::uint32_t c) const {
        return r >= row1 && r <= row2 && c >= col1 && c <= col2;
    }
};

// The effective look of one cell as save() writes it.
struct CellStyle {
    NumberFormat format = NumberFormat::General;
    std::uint8_t left = 0, right = 0, top = 0, bottom = 0; // 0 none, 1 thin, 2 medium
    bool alignLeft = false;
    bool link = false;
    std::uint8_t fontSize = 11;
    std::uint32_t key() const;
    // The look a key() stands for.
    static CellStyle fromKey(std::uint32_t key);
};

class Workbook;

class Worksheet {
public:
    const std::string& name() const { return name_; }
    // Name put: raises ExcelError for a name the application refuses (see Workbook::nameProblem).
    void setName(std::string_view name);

    // Range.NumberFormat := format, then Value2 := text, as the application takes them: a leading
    // apostrophe is a prefix that keeps the rest as text and is not part of the value; a text that is
    // a whole decimal number is stored as a number unless the format is "@".
    void putValue2(std::uint32_t row, std::uint32_t col, std::string_view text, NumberFormat format);
    // putValue2, then Errors.Item(3).Ignore := true on the same cell: the writer's cell write in one
    // lookup.
    void putValue2IgnoringNumberAsText(std::uint32_t row, std::uint32_t col, std::string_view text,
                                       NumberFormat format);
    // Room for this many more rows below the ones written so far (the cells need none).
    void reserveRows(std::size_t rows);
    void putNumber(std::uint32_t row, std::uint32_t col, std::int64_t value, NumberFormat format);
    // A value that is not a whole number (a date-time serial).
    void putReal(std::uint32_t row, std::uint32_t col, double value, NumberFormat format);
    bool isReal(std::uint32_t row, std::uint32_t col) const;
    double real(std::uint32_t row, std::uint32_t col) const;

    // Row outline level 0..7 (Rows.OutlineLevel less one); groups show their summary row above them.
    void setOutlineLevel(std::uint32_t row, int level);
    int outlineLevel(std::uint32_t row) const;
    // Panes frozen above row and left of col (the first cell that scrolls); 0, 0 for none.
    void freezePanes(std::uint32_t row, std::uint32_t col);
    // An autofilter over range (its first row the header).
    void setAutoFilter(const Range& range);
    const std::optional<Range>& autoFilter() const { return autoFilter_; }
    // Value2 get, as text ("" for an empty cell, decimal digits for a number).
    std::string value2(std::uint32_t row, std::uint32_t col) const;
    bool hasValue(std::uint32_t row, std::uint32_t col) const;
    // Value2 get compared with text, without making a copy.
    bool value2Equals(std::uint32_t row, std::uint32_t col, std::string_view text) const;
    NumberFormat numberFormat(std::uint32_t row, std::uint32_t col) const;
    bool isNumber(std::uint32_t row, std::uint32_t col) const;

    // Errors.Item(3).Ignore: the "number stored as text" mark of a cell.
    bool ignoresNumberAsText(std::uint32_t row, std::uint32_t col) const;
    void ignoreNumberAsText(std::uint32_t row, std::uint32_t col);

    // Hyperlinks.Add(anchor cell, address, "", "", text): the cell shows text and links to address
    // (an absolute path, or a relative one beginning "./"). A sheet holds at most 65,530 links and a
    // target of at most 2,079 characters once written as a URL: beyond that the link is left out,
    // counted in skippedLinks(), and false returned; the cell still gets its text.
    bool addHyperlink(std::uint32_t row, std::uint32_t col, std::string_view address, std::string_view text);
    std::size_t linkCount() const { return links_.size(); }
    std::size_t skippedLinks() const { return skippedLinks_; }
    // The address of the link on a cell, if any.
    std::optional<std::string> hyperlinkAddress(std::uint32_t row, std::uint32_t col) const;

    // Range.Borders(index).LineStyle/Weight/ColorIndex in one call. Diagonal indices accept only
    // kLineNone (nothing draws diagonals here).
    void setBorder(const Range& range, int index, int lineStyle, int weight = kWeightThin,
                   int colorIndex = kColorAutomatic);
    // The alignment group of the writer: HorizontalAlignment, WrapText false, Orientation 0, no indent,
    // no shrink, no merge.
    void setHorizontalAlignment(const Range& range, int alignment);
    void setFontSize(const Range& range, int points);

    // Range.Columns.AutoFit: each column of the range as wide as its widest text in the range's rows,
    // measured in the cell's font (wide East Asian characters count double). An empty column gets the
    // standard width.
    void autoFit(const Range& range);
    double columnWidth(std::uint32_t col) const;
    void setColumnWidth(std::uint32_t col1, std::uint32_t col2, double width);

    // Range.Clear: values, number formats, hyperlinks, borders and other formatting of the range.
    void clear(const Range& range);

    CellStyle style(std::uint32_t row, std::uint32_t col) const;

    // Rows 1 .. row are complete: a streaming workbook (Workbook::stream) hands them to the file now.
    // Changing such a row afterwards is still allowed; it only costs save() a fresh start.
    void commitRows(std::uint32_t row);
    // From now on the cells of rows fromRow and below that a streaming save has written are dropped
    // once written, so that a large sheet is not held twice (here and in the table it came from).
    // Only their column widths stay, for an autoFit whose rows span all of them. Such rows read as
    // empty and must not change: a change makes save() fail rather than write a book without them.
    void dropWrittenRows(std::uint32_t fromRow);

private:
    friend class Workbook;
    friend class SheetCells;
    Worksheet(Workbook& book, std::string name) : book_(&book), name_(std::move(name)) {}
    // A change to row (1-based) is about to be made.
    void touch(std::uint32_t row) {
        if (row <= committed_)
            streamBroken();
    }
    void streamBroken();

    enum Kind : std::uint8_t { Empty = 0, Text = 1, Int = 2, Real = 3 };
    struct Cell {
        union {
            const char* text;
            std::int64_t number;
            double real;
        };
        std::uint32_t len = 0;
        std::uint16_t col = 0; // 0-based
        Kind kind = Empty;
        std::uint8_t flags = 0; // low 3 bits: NumberFormat; bit 3: ignore number-as-text
        Cell() : text(nullptr) {}
    };
    // Cells in blocks of a fixed size: the store grows without moving what it holds, so a large sheet
    // never holds an old and a doubled copy at once, and needs no count of its cells beforehand.
    class CellStore {
    public:
        std::size_t size() const { return size_; }
        Cell& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
        const Cell& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }
        Cell& back() { return (*this)[size_ - 1]; }
        // Frees the blocks that lie wholly within cells [from, to), the one holding the last cell
        // excepted; their cells must not be read again.
        void release(std::size_t from, std::size_t to) {
            if (size_ == 0)
                return;
            to = std::min(to, size_ - 1);
            for (std::size_t k = (from + kMask) >> kShift; ((k + 1) << kShift) <= to; ++k)
                blocks_[k].reset();
        }
        Cell& emplace_back() {
            if ((size_ >> kShift) == blocks_.size())
                blocks_.push_back(std::make_unique<Cell[]>(std::size_t{1} << kShift));
            return (*this)[size_++];
        }

    private:
        static constexpr unsigned kShift = 14;
        static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
        std::vector<std::unique_ptr<Cell[]>> blocks_;
        std::size_t size_ = 0;
    };
    struct RowIndex {
        std::uint32_t row; // 0-based
        std::uint32_t first;
    };
    struct Link {
        std::uint32_t row, col; // 1-based
        std::uint32_t block;    // of urls_
        std::string_view url;
    };
    // Link targets laid end to end in blocks: one allocation per block rather than per link, and a
    // streamed sheet hands back the blocks of the links it has written, so that their pages serve again.
    class UrlStore {
    public:
        // Room for size bytes (at most kBlock) that stay in place until their block is released.
        char* allocate(std::size_t size, std::uint32_t& block);
        // The last size bytes of the last allocation are not needed after all.
        void giveBack(std::size_t size);
        // Frees the blocks before block; their texts must not be read again.
        void releaseBefore(std::uint32_t block);

    private:
        static constexpr std::size_t kBlock = std::size_t{1} << 16;
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::unique_ptr<char[]> spare_;
        std::size_t used_ = kBlock; // of the last block
        std::uint32_t released_ = 0;
    };
    struct Op {
        enum Kind : std::uint8_t { Border, Align, Font, Clear } kind;
        Range range;
        int index = 0;
        std::uint8_t weight = 0;
        int value = 0;
    };

    Cell* find(std::uint32_t row, std::uint32_t col);
    const Cell* find(std::uint32_t row, std::uint32_t col) const;
    Cell& slot(std::uint32_t row, std::uint32_t col);
    Cell& put(std::uint32_t row, std::uint32_t col, std::string_view text, NumberFormat format);
    std::string_view cellText(const Cell& c, std::string& scratch) const;
    // What autoFit makes of a cell in row r, given the font ranges.
    double fitOf(std::uint32_t r, const Cell& cell, const std::vector<const Op*>& fontOps) const;
    std::vector<const Op*> fontOps() const;
    bool dropped(std::uint32_t row) const { return dropFrom_ != 0 && row >= dropFrom_ && row <= droppedTo_; }
    void dropRows(std::uint32_t upTo);
    void applyOps(CellStyle& s, std::uint32_t row, std::uint32_t col,
                  const std::vector<const Op*>& ops) const;

    Workbook* book_;
    std::string name_;
    bool used_ = false; // written by this transfer

    CellStore cells_;                       // row-major, appended in order
    std::vector<RowIndex> rows_;            // one entry per row present in cells_
    std::map<std::uint64_t, Cell> overlay_; // cells written out of order
    std::vector<Link> links_;
    UrlStore urls_;
    std::size_t liveLinks_ = 0; // links_ before this one are written and their targets freed
    std::size_t skippedLinks_ = 0;
    std::vector<Op> ops_;
    std::map<std::uint32_t, double> widths_; // 1-based column -> width
    std::vector<std::uint8_t> levels_;       // 0-based row -> outline level; short when all 0 beyond
    std::uint32_t freezeRow_ = 0, freezeCol_ = 0;
    std::optional<Range> autoFilter_;
    std::uint32_t committed_ = 0; // rows handed to a streaming save
    // Rows dropFrom_ .. droppedTo_ have been written and their cells freed (dropFrom_ 0: none are
    // dropped); droppedWidths_ holds their widest fit per 1-based column.
    std::uint32_t dropFrom_ = 0, droppedTo_ = 0;
    std::map<std::uint32_t, double> droppedWidths_;
    bool linksInOrder_ = true;
};

struct BookStream;
struct BookStreamDeleter {
    void operator()(BookStream* stream) const;
};

// How save() works, not what it writes.
struct SaveOptions {
    std::size_t pieceBytes = std::size_t{1} << 20; // text handed to a compressing thread at a time
    int threads = -1;                              // compressing threads: -1 one per core, 0 none
    // The transfer drops the rows of its first sheet once they are written (Worksheet::dropWrittenRows);
    // kept, they stay readable for a second writer that replays the whole book.
    bool keepWrittenRows = false;
    // Sizes and offsets from this one on are written as zip64 records; lowered, it lets a small book
    // show them.
    std::uint64_t zip64From = 0xFFFFFFFFu;
};

class Workbook {
public:
    // Workbooks.Add: a new workbook with one worksheet "Sheet1".
    explicit Workbook(SaveOptions options = {});
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    std::size_t count() const { return sheets_.size(); }
    Worksheet& sheet(std::size_t index) { return *sheets_[index]; }
    const Worksheet& sheet(std::size_t index) const { return *sheets_[index]; }

    // Worksheets.Item[name]: raises ExcelError when no sheet has that name (letter case ignored).
    Worksheet& item(std::string_view name);
    // Sheets.Add(After = after): the new sheet is placed right after it and named "Sheet" + the next
    // number not in use.
    Worksheet& addAfter(const Worksheet& after);

    // Why the application would refuse name for sheet (empty when it takes it): more than 31
    // characters, any of []:*?/\, blank, an apostrophe first or last, "History", or the name of
    // another sheet with letter case ignored.
    std::string nameProblem(std::string_view name, const Worksheet* sheet) const;

    // A stable copy of text for putValue2.
    std::string_view ownText(std::string text);

    // Writes the workbook as .xlsx to target: it takes target's name only once all of it is written
    // and synced, so that a failed or interrupted save leaves an older book of that name as it was.
    // Returns the error text (naming target), empty on success. The sheets are turned into their
    // parts on this thread while others compress them.
    std::string save(const std::string& target);

    // Starts compressing the first sheet while the workbook is still being filled: its rows are
    // turned into the sheet part as Worksheet::commitRows declares them complete, so that save() has
    // little left to do. Nothing is stored before save(); a workbook dropped unsaved leaves nothing
    // behind. cellEstimate is the number of cells the book is expected to hold (a hint).
    void stream(std::size_t cellEstimate);

private:
    friend class Worksheet;
    SaveOptions options_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    std::uint32_t nextNumber_ = 2;
    std::deque<std::string> owned_;
    std::unique_ptr<BookStream, BookStreamDeleter> stream_;
    bool streamBroken_ = false;
};

// The URL an address is written as: "file://" + the percent-encoded path for an absolute path,
// "./" + the percent-encoded rest for a relative one. No character of it needs escaping in XML.
std::string linkUrl(std::string_view address);

// Column width in character units for a text of the given display width at the given font size.
double fittedWidth(std::size_t displayWidth, int fontSize);

} // namespace darvick::transfer::excel
