#pragma once
// Level copy: the folders and files whose names one level column of the grid shows are made again
// under a destination folder, with their paths relative to the search root, never replacing anything.
// The root is the folder the walk listed from, kept with the list: the location fields may have been
// edited since, and a wildcard or file root names no folder of its own. Rows are matched to the root by
// whole path levels, so a name that merely occurs inside another one ("a" in "/home/alice") never
// decides where a copy goes.

#include "explore/search_result.h"
#include "grid/grid.h"
#include "platform/date_time.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace darvick::fileops {

enum class StampMode {
    None,   // the copies keep what the file system gives them
    Source, // each target gets the stamps of its row's attribute record
    Fixed,  // every target gets fixedStamp
};

struct LevelCopyOptions {
    // The location fields as they stood when the list was walked; only the overlap questions read them.
    std::string pathField;   // ComboBox5
    std::string parentField; // Edit3
    StampMode stamps = StampMode::None;
    FileTime fixedStamp;
};

inline constexpr const char* kLevelRefusedText =
    "選択位置が探索位置より前になっています\r\n上の階層を選択してください";

// False when column lies above the level of root (the folder the walk listed from, SearchResult::
// rootFolder), or is the file system's root level itself (a copy of "/" has no sensible target), or no
// root is known: the copy is then refused with kLevelRefusedText.
bool levelAllowed(std::size_t column, const std::string& root);

// The amount offered before a copy: "6KBの", "1MBの", "2GBの" (units of 1024, truncated), or "" for
// the marker columns and columns whose files add up to less than 1 KiB.
std::string sizePrefix(const std::vector<std::int64_t>& sumFSize, std::size_t column);

// Which overlap question the destination needs: 1 when it lies inside the path field's folder, 2 when
// inside the parent-folder field's folder, 0 when neither. The file system's root as parent field does
// not count (every destination lies inside it).
int overlapWarning(const std::string& destination, const LevelCopyOptions& options);

class LevelCopyObserver {
public:
    virtual ~LevelCopyObserver() = default;
    // A file could not be copied ("Copy ERROR2 : " or "Copy ERROR1:" + its name); the copy goes on.
    virtual void copyFailed(const std::string& message) { (void)message; }
    // Before each row (1-based) of rows; cheap callers may throttle what they show.
    virtual void rowStarted(std::size_t row, std::size_t rows) {
        (void)row;
        (void)rows;
    }
    // Polled before each row: true ends the copy there (the program is closing).
    virtual bool stopRequested() { return false; }
};

struct LevelCopyResult {
    // Stopped: the observer asked to stop; what was copied before stays.
    enum class Outcome { Finished, LevelRefused, FolderFailed, Stopped };
    Outcome outcome = Outcome::Finished;
    // For LevelRefused and FolderFailed: the text of the box that ends the copy.
    std::string message;
    std::size_t filesCopied = 0;
    std::size_t foldersMade = 0; // folder rows made (or found there already), the same folder once per row
    std::size_t failedFiles = 0;
    // Rows whose entry does not lie under the walk's root (a list not made by that walk): not copied.
    std::size_t rowsOutsideRoot = 0;
    // Nothing was made at all: the copy must not be reported as done.
    bool nothingCopied() const { return filesCopied == 0 && foldersMade == 0; }
};

// The status text after a finished copy: the done text only when something was copied, and the files
// that failed and the rows left out counted after it.
std::string levelCopyStatusText(const LevelCopyResult& result);

// Copies column of grid (rows in list order; list.attrs read for StampMode::Source, list.rootFolder as
// the search root) into destination. Runs to the last row unless a folder can't be made; what was done
// before stays.
LevelCopyResult levelCopy(const Grid& grid, const SearchResult& list, std::size_t column,
                          const LevelCopyOptions& options, const std::string& destination,
                          LevelCopyObserver& observer);

} // namespace darvick::fileops
