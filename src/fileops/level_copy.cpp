/*
 * Recreates, under a destination folder, the folders and files that one level column of the
 * expanded grid names, with their paths taken relative to the walk's root folder. levelCopy checks
 * the column with levelAllowed, then walks the grid rows in order. It matches each row's path to
 * the root level by level, then makes folders or copies files through the file-level calls. A
 * Copier lives for that one call: it picks each target's stamps by the chosen mode and remembers
 * every folder it stamped. restampFolders then writes those folders again on every way out except
 * a refused level. sizePrefix, overlapWarning and levelCopyStatusText supply the texts shown
 * around a copy.
 */
#include "fileops/level_copy.h"

#include "fileops/copy_file.h"
#include "fileops/time_stamp.h"
#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <string_view>
#include <unordered_map>

namespace darvick::fileops {

// Level is column minus 2, the first two columns being the "s/n" and "D/F" columns. A column
// passes once level + 1 reaches the root's level count: with a root split into three levels,
// column 4 (level 2) and later pass and column 3 fails.
bool levelAllowed(std::size_t column, const std::string& rootFolder) {
    if (column < 2 || rootFolder.empty())
        return false;
    const std::size_t level = column - 2;
    const std::string prefix = paths::withTrailingSeparator(rootFolder);
    const auto root = paths::splitLevels(prefix);
    if (root.empty())
        return false;
    // Level 0 is the file system's own root level when the split root begins with the separator;
    // it is refused even where a root of that level alone would pass the size test below.
    if (level == 0 && root.front() == paths::kSeparatorText)
        return false;
    return level + 1 >= root.size();
}

// Index column - 2 selects the column's KiB total; columns 0 and 1 and columns past the vector
// give "". Each unit step divides by 1024 and truncates: 1500 KiB gives "1MBの" and 3000000 KiB
// gives "2GBの".
std::string sizePrefix(const std::vector<std::int64_t>& sumFSize, std::size_t column) {
    if (column < 2 || column - 2 >= sumFSize.size())
        return {};
    const std::int64_t kib = sumFSize[column - 2];
    if (kib == 0)
        return {};
    if (kib < 1024)
        return std::to_string(kib) + "KBの";
    if (kib < 1048576)
        return std::to_string(kib / 1024) + "MBの";
    return std::to_string(kib / 1048576) + "GBの";
}

int overlapWarning(const std::string& destination, const LevelCopyOptions& options) {
    // The path field is tested first, so a destination inside both folders gets 1; an empty field
    // is never tested.
    if (!options.pathField.empty() && paths::isInside(destination, options.pathField))
        return 1;
    // A search root directly under "/" has "/" as its parent: every destination lies on that storage,
    // as every folder of a drive lies under the drive, so the question is always asked then.
    if (!options.parentField.empty() && paths::isInside(destination, options.parentField))
        return 2;
    return 0;
}

namespace {

// The three stamps one target receives, in SetFileTimeStamp's argument order.
struct Stamps {
    FileTime created, modified, accessed;
};

// Lives for one levelCopy call and holds references to its list, options and observer, which must
// outlive it.
class Copier {
public:
    Copier(const SearchResult& list, const LevelCopyOptions& options, LevelCopyObserver& observer)
        : list_(list), options_(options), observer_(observer) {}

    // False means the target keeps whatever stamps the file system gave it: mode None, or Source
    // with an entry that has no attribute record.
    bool stampsFor(std::size_t entry, Stamps& out) const {
        switch (options_.stamps) {
        case StampMode::None:
            return false;
        case StampMode::Fixed:
            out = {options_.fixedStamp, options_.fixedStamp, options_.fixedStamp};
            return true;
        case StampMode::Source:
            if (entry >= list_.attrs.size())
                return false;
            out = {list_.attrs[entry].created, list_.attrs[entry].modified, list_.attrs[entry].accessed};
            return true;
        }
        // Reached only for a mode value outside the three named ones.
        return false;
    }

    // The write's result is ignored: a file that can't be stamped still counts as copied.
    void stampFile(const std::string& target, std::size_t entry) const {
        Stamps s;
        if (stampsFor(entry, s))
            SetFileTimeStamp(target, s.created, s.modified, s.accessed);
    }

    // Copying into a folder later moves its modification time on; the last stamps a folder was given
    // are written once more when the copy ends.
    void stampFolder(const std::string& target, std::size_t entry) {
        Stamps s;
        if (!stampsFor(entry, s))
            return;
        SetFileTimeStamp(target, s.created, s.modified, s.accessed);
        // A folder stamped again keeps its first place in folderOrder_ but takes the newest
        // stamps, so the row that stamped it last decides what restampFolders writes.
        auto [it, added] = folderStamps_.try_emplace(target, s);
        if (added)
            folderOrder_.push_back(target);
        else
            it->second = s;
    }

    // Folders are rewritten in the order they were first stamped; at() always finds its key, since
    // each name in folderOrder_ was added to the map in the same step.
    void restampFolders() const {
        for (const auto& folder : folderOrder_) {
            const Stamps& s = folderStamps_.at(folder);
            SetFileTimeStamp(folder, s.created, s.modified, s.accessed);
        }
    }

    // Counts the failure and passes the message on; the copy goes on with the next row.
    void copyFailed(LevelCopyResult& result, std::string message) const {
        ++result.failedFiles;
        observer_.copyFailed(message);
    }

private:
    const SearchResult& list_;
    const LevelCopyOptions& options_;
    LevelCopyObserver& observer_;
    std::unordered_map<std::string, Stamps> folderStamps_;
    std::vector<std::string> folderOrder_;
};

// Levels first..last of levels joined with the separator.
std::string joinLevels(const std::vector<std::string_view>& levels, std::size_t first, std::size_t last) {
    // The separator goes only between levels, never before the first or after the last, and last
    // is clamped to the levels there are: levels a, b, c with first 1 and last 5 give b,
    // separator, c.
    std::string out;
    for (std::size_t i = first; i <= last && i < levels.size(); ++i) {
        if (!out.empty())
            out += paths::kSeparator;
        out += levels[i];
    }
    return out;
}

// Cells beginning with this corner hold the branch layout's marks rather than a name, and are
// passed over like blank cells.
constexpr std::string_view kMarkCorner = "\u2514";

} // namespace

LevelCopyResult levelCopy(const Grid& grid, const SearchResult& list, std::size_t column,
                          const LevelCopyOptions& options, const std::string& destination,
                          LevelCopyObserver& observer) {
    LevelCopyResult result;
    // The refusal comes before any Copier exists, so nothing is made or stamped then.
    if (!levelAllowed(column, list.rootFolder)) {
        result.outcome = LevelCopyResult::Outcome::LevelRefused;
        result.message = kLevelRefusedText;
        return result;
    }
    const std::string prefix = paths::withTrailingSeparator(list.rootFolder);
    const auto root = paths::splitLevels(prefix);
    const std::size_t n = root.size();
    const std::size_t level = column - 2;
    // With its trailing separator, dest is joined to relative paths by plain concatenation.
    const std::string dest = paths::withTrailingSeparator(destination);
    Copier copier(list, options, observer);
    // Every failed folder goes through here, so folders made before the failure still get their
    // last stamps; the failing step's number goes into the message.
    auto folderFailed = [&](int which) {
        copier.restampFolders();
        result.outcome = LevelCopyResult::Outcome::FolderFailed;
        result.message = "フォルダーが作成できませんでした(" + std::to_string(which) + ")";
        return result;
    };

    // Grid rows run from 1, and only rows that both the grid and the list hold are visited.
    const std::size_t rows = std::min(grid.dataRowCount(), list.paths.size());
    for (std::size_t r = 1; r <= rows; ++r) {
        // Stopping breaks out instead of returning, so the final restamp still runs.
        if (observer.stopRequested()) {
            result.outcome = LevelCopyResult::Outcome::Stopped;
            break;
        }
        observer.rowStarted(r, rows);
        const CellText cell = grid.cell(r, column);
        const std::string_view t = cell.view();
        if (t.empty() || t.starts_with(kMarkCorner))
            continue;
        const std::size_t entry = Grid::entryIndex(r);
        const std::string_view path = list.paths[entry];
        const auto levels = paths::splitLevels(path);
        // The path must be strictly deeper than the root and equal to it level for level;
        // otherwise the row counts as outside the root. Root levels a, b against path levels a,
        // bc, x fail at the second level.
        bool underRoot = levels.size() > n;
        for (std::size_t i = 0; i < n && underRoot; ++i)
            underRoot = levels[i] == root[i];
        if (!underRoot) {
            ++result.rowsOutsideRoot;
            continue;
        }
        // A path ending above the selected level has nothing in this column and is skipped without
        // being counted.
        if (levels.size() <= level)
            continue;

        // Every row under the root gives this same target, so it is made again and counted once
        // per row, and the last such row's stamps win.
        if (level + 1 == n) {
            // The root's own column: only the root folder is made.
            std::string target = dest + std::string(levels[level]);
            if (!createFolders(target)) {
                return folderFailed(1);
            }
            ++result.foldersMade;
            copier.stampFolder(target, entry);
        } else if (grid.isFolderRow(r)) {
            std::string target = dest + joinLevels(levels, n, level);
            if (!createFolders(target)) {
                return folderFailed(2);
            }
            ++result.foldersMade;
            copier.stampFolder(target, entry);
        } else {
            // A file row copies only when the column holds the file's own name.
            if (level + 1 != levels.size())
                continue;
            const std::string target = dest + joinLevels(levels, n, level);
            // The copy's folder: target with its last name and the trailing separator taken off.
            const std::string folder = paths::withoutTrailingSeparator(paths::folderPart(target));
            const std::string source(path);
            const std::string name(levels.back());
            // An existing folder is copied into as it is; otherwise it is made first, and a
            // failure there ends the whole copy, while a failed file copy does not.
            if (isFolder(folder)) {
                if (copyFileNoOverwrite(source, target)) {
                    ++result.filesCopied;
                    copier.stampFile(target, entry);
                } else {
                    copier.copyFailed(result, "Copy ERROR2 : " + name);
                }
            } else {
                if (!createFolders(folder)) {
                    return folderFailed(3);
                }
                // The folder made here takes this file row's stamps until a later row stamps it
                // again.
                copier.stampFolder(folder, entry);
                if (copyFileNoOverwrite(source, target)) {
                    ++result.filesCopied;
                    copier.stampFile(target, entry);
                } else {
                    copier.copyFailed(result, "Copy ERROR1:" + name);
                }
            }
        }
    }
    // Reached after the last row or a stop; a failed folder restamps inside folderFailed instead.
    copier.restampFolders();
    return result;
}

// The lead depends only on whether anything was made. The counts follow it in full-width
// parentheses, joined by "、": 2 failed files and no outside rows add "（コピーできなかったファイル：2件）".
std::string levelCopyStatusText(const LevelCopyResult& result) {
    std::string text =
        result.nothingCopied() ? "コピーしたデータはありません" : "選択階層のデータをコピーしました";
    std::string counts;
    if (result.failedFiles > 0)
        counts += "コピーできなかったファイル：" + std::to_string(result.failedFiles) + "件";
    if (result.rowsOutsideRoot > 0) {
        if (!counts.empty())
            counts += "、";
        counts += "探索位置の外にあってコピーしなかった行：" + std::to_string(result.rowsOutsideRoot) + "件";
    }
    if (!counts.empty())
        text += "（" + counts + "）";
    return text;
}

} // namespace darvick::fileops
