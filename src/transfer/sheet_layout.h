#pragma once
// The sheet layout both spreadsheet back ends produce, as plain computations: sheet names and their
// fallbacks, column letters, the split groups, the progress points, the checks made before anything is
// written, and the texts the transfer shows.

#include "transfer/backend.h"
#include "transfer/transfer_table.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer {

inline constexpr std::size_t kSheetNameMax = 31;

// Length as a spreadsheet counts it: UTF-16 code units (a character beyond the basic plane counts 2).
std::size_t sheetNameLength(std::string_view name);

// The search root or a group name made fit for a sheet tab: the path separator becomes "|", then ":" is
// dropped, "\" becomes "|", "?" "_", "/" ",", "*" "_", "[" "(", "]" ")", and "'" is dropped; control
// characters other than tab, line feed and carriage return, U+FFFE and U+FFFF become "_"; a result
// longer than 31 becomes its first 30 characters and "…".
std::string cleanSheetName(std::string_view text);

// The name used when the application refuses a split sheet's name: the first 30 - digits(n)
// characters of name, "_", and n.
std::string fallbackSheetName(std::string_view name, std::size_t n);

// "A" .. "Z", "AA" .. "YZ" for 1 .. 676, "XXX" above (column letters as the transfer's addresses use
// them; the workbook itself addresses cells by number, so wide tables are not affected).
std::string colLetters(std::size_t n);

// True for a cell that neither names a level nor starts a group: empty, or a branch mark.
bool markedCell(std::string_view cell);

struct SplitGroup {
    std::string rawName; // the key without a trailing separator; the title of the split sheet
    std::size_t m = 0;   // first grid row
    std::size_t e = 0;   // one past the last grid row
    std::size_t n = 0;   // fallback number: 1 for the first group, else the row where it starts
};

// Scans grid rows 1 .. R (row R reads as empty and only closes the last group) at split column l and
// hands every group to onGroup as soon as it is closed. onGroup returns false to end the scan.
// Returns false when onGroup ended it.
bool scanSplitGroups(const TransferTable& table, std::size_t l,
                     const std::function<bool(const SplitGroup&)>& onGroup);

// Every group at once (tests and previews).
std::vector<SplitGroup> splitGroups(const TransferTable& table, std::size_t l);

// Where a split sheet's columns go, counted from its first column (0, the row numbers). Its table ends
// at its own last written column maxcol, not where the deepest level of the whole grid ends: the extra
// columns stand right of it, and the spare columns the group never reaches follow them, so that the
// frame keeps the full width of the grid's levels.
struct SplitColumns {
    std::size_t maxcol = 0;   // the largest column written on a data row (0 when none has a level)
    std::size_t extras = 0;   // the first extra column: maxcol + 1
    std::size_t lastUsed = 0; // the table as read, extras included: header, filter
    std::size_t right = 0;    // the frame's last column: the grid's levels and the extras
    bool spare = false;       // a spare block lastUsed + 1 .. right is cleared and closed by one line
};
SplitColumns splitColumns(const TransferTable& table, std::size_t l, std::size_t m, std::size_t e,
                          std::size_t extraCount);

// The split level p is the last level column or beyond.
bool splitPositionTooLarge(int p, std::size_t columnCount);
inline constexpr std::string_view kSplitTooLargeMessage =
    "分割位置が大きすぎます\r\n適当な位置を選択してください";

// A message when the table (with title and date line) does not fit one sheet; nothing otherwise.
std::optional<std::string> tableFitProblem(std::size_t rows, std::size_t columns,
                                           const TransferOptions& options, const SheetLimits& limits);

// A table longer than one sheet goes on over further sheets: the data rows each part holds (the
// header repeated above them, the date line kept free below), and the name of part k (2, 3, ...):
// name + " (k)", name shortened with "…" so that the whole keeps to 31 characters.
std::size_t rowsPerPart(const TransferOptions& options, const SheetLimits& limits);
std::string partSheetName(std::string_view name, std::size_t part);

// The progress step s for a sheet of n data rows: 10 × round(n / 1000), at least 2.
std::size_t progressStep(std::size_t n);

// Counts the rows a writer handles and tells where the progress points fall: the first row, every
// s-th row, and the last. With a link pass every row is counted twice and done is halved, so that both
// passes together run from base to total.
class ProgressCounter {
public:
    // steps: rows of all passes; halved: there is a link pass; step: progressStep(data rows);
    // base: rows before this sheet (split sheets); total: the figure shown after the slash.
    ProgressCounter(std::size_t steps, bool halved, std::size_t step, std::size_t base, std::size_t total)
        : steps_(steps), halved_(halved), step_(step == 0 ? 1 : step), base_(base), total_(total) {}
    // Counts one step; true when it is a progress point.
    bool advance() {
        std::size_t i = count_++;
        return i == 0 || i % step_ == 0 || count_ == steps_;
    }
    std::size_t done() const {
        std::size_t d = base_ + (halved_ ? count_ / 2 : count_);
        return d > total_ ? total_ : d;
    }
    std::size_t total() const { return total_; }
    // Counts the same steps again from the first (a pass that had to start over).
    void restart() { count_ = 0; }

private:
    std::size_t steps_;
    bool halved_;
    std::size_t step_;
    std::size_t base_;
    std::size_t total_;
    std::size_t count_ = 0;
};

// "展開データを転送中です (done/total)"
std::string progressText(std::size_t done, std::size_t total);

// "作成日：" and the date.
std::string dateLineText();

// The note that tells where to save a workbook with relative links; "" for an empty search root.
std::string relativeLinkNote(std::string_view searchRoot);

// The folder part a link walks through: the path without its last component; the root stands for
// itself; "" when there is no folder part.
std::string linkFolderPart(std::string_view path);

// The link walk's comparison: equal once trailing separators are dropped.
bool sameFolderText(std::string_view a, std::string_view b);

// One cell of the root link's walk: from the first entry's cell the walk goes left one level column at a
// time, each a folder further up the entry's path, and the cells whose folder is the path field's or the
// parent field's get a link to it.
struct RootLinkStep {
    std::size_t column = 0; // grid column
    std::string folder;     // the folder that cell stands for
    bool linked = false;    // it is one of the fields' folders
};

// The walk from the entry in grid column entryColumn, whose link goes to target, on a table whose grid
// column 0 lies in sheet column tableColumn (0-based). Only level columns take a link, so the walk
// stops at the table's third column, or earlier at sheet column firstSheetColumn (0-based): without
// that, "/", its own folder, would link the row numbers and the cells left of the table.
// The root link's walk never links left of sheet column D (0-based 3).
inline constexpr std::size_t kRootLinkFirstColumn = 3;
std::vector<RootLinkStep> rootLinkWalk(std::string_view target, std::size_t entryColumn,
                                       std::size_t tableColumn, std::size_t firstSheetColumn,
                                       std::string_view pathField, std::string_view parentField);

} // namespace darvick::transfer
