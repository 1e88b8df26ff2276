#pragma once
// Level copy: the folders and files whose names one level column of the grid shows are made again
// under a destination folder, with their paths relative to the search root, never replacing anything.
// Rows are matched to the root by whole path levels, so a name that merely occurs inside another one
// ("a" in "/home/alice") never decides where a copy goes.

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
    int locNum = 1;          // 1: the search started at the path field, 2: at the parent-folder field
    std::string pathField;   // ComboBox5
    std::string parentField; // Edit3
    StampMode stamps = StampMode::None;
    FileTime fixedStamp;
};

inline constexpr const char* kLevelRefusedText =
    "選択位置が探索位置より前になっています\r\n上の階層を選択してください";

// The search root with a trailing separator, from the field of the location mode.
std::string rootPrefix(const LevelCopyOptions& options);

// False when column lies above the search root's own level, or is the file system's root level itself
// (a copy of "/" has no sensible target): the copy is then refused with kLevelRefusedText.
bool levelAllowed(std::size_t column, const LevelCopyOptions& options);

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
    std::size_t failedFiles = 0;
};

// Copies column of grid (rows in list order; list.attrs read for StampMode::Source) into destination.
// Runs to the last row unless a folder can't be made; what was done before stays.
LevelCopyResult levelCopy(const Grid& grid, const SearchResult& list, std::size_t column,
                          const LevelCopyOptions& options, const std::string& destination,
                          LevelCopyObserver& observer);

} // namespace darvick::fileops
