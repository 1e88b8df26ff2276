#include "grid/grid.h"

#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <cerrno>

namespace darvick {

namespace {

// The marker's folder test. A path too long for the system's path calls is resolved folder by folder
// from the root, as the walk that found it did.
class FolderTest {
public:
    bool operator()(std::string_view path) {
        text_.assign(path);
        errno = 0;
        if (isFolder(text_))
            return true;
        if (errno != ENAMETOOLONG)
            return false;
        return longPath(path);
    }

private:
    bool longPath(std::string_view path) {
        paths::splitLevelsWithKeys(path, levels_);
        if (levels_.size() < 2 || levels_.front().text != paths::kSeparatorText)
            return false;
        int fd = openFolder(std::string(paths::kSeparatorText));
        for (std::size_t j = 1; fd >= 0 && j + 1 < levels_.size(); ++j) {
            int next = openFolderAt(fd, std::string(levels_[j].text).c_str());
            closeFd(fd);
            fd = next;
        }
        if (fd < 0)
            return false;
        bool folder = isFolderAt(fd, std::string(levels_.back().text).c_str());
        closeFd(fd);
        return folder;
    }

    std::string text_;
    std::vector<paths::PathLevel> levels_;
};

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

struct GridBuilder {
    static ExpandResult run(const SearchResult& list, const ExpandOptions& options, ExpandObserver& observer);
};

ExpandResult GridBuilder::run(const SearchResult& list, const ExpandOptions& opt, ExpandObserver& observer) {
    ExpandResult result;
    Grid& g = result.grid;
    const PathList& paths = list.paths;
    const std::size_t n = paths.size();
    const std::size_t step = progressStep(n);
    const bool tree = opt.layout != ExMode::AllData;
    const bool branch = opt.layout == ExMode::Branch;

    g.paths_ = &paths;
    g.mode_ = opt.layout;
    g.blank_ = true;
    g.rows_ = 2;
    g.cols_ = 3;
    if (opt.hyperlinks) {
        g.links_.paths_ = &paths;
        g.links_.relative_ = opt.relativeLinks;
        if (opt.relativeLinks)
            g.links_.base_ = paths::linkBase(opt.locNum, opt.parentField);
    }
    g.folder_.reserve(n);
    if (tree)
        g.firstDiffer_.reserve(n);

    FolderTest folderTest;
    std::vector<paths::PathLevel> levels;
    std::vector<std::string_view> storedKeys; // per level, the key of the latest row that reached it
    std::vector<unsigned char> differ;
    std::vector<std::int64_t> kibByLevel;
    std::size_t longestMark = 0;

    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = i + 1;
        if (i % step == 0 || r == n) {
            observer.progress(r, n);
            if (observer.stopRequested()) {
                result.stopped = true;
                result.rowsBuilt = i;
                return result;
            }
        }
        const std::string_view path = paths[i];
        const bool folder = folderTest(path);
        g.folder_.push_back(folder);
        paths::splitLevelsWithKeys(path, levels);
        const std::size_t count = levels.size();
        g.cols_ = std::max(g.cols_, count + 2);
        if (opt.hyperlinks)
            g.links_.count_ = r;

        if (tree) {
            if (storedKeys.size() < count)
                storedKeys.resize(count);
            differ.assign(count, 0);
            std::size_t first = count;
            bool regular = true;
            for (std::size_t j = 0; j < count; ++j) {
                std::string_view key = path.substr(0, levels[j].keyEnd);
                if (key != storedKeys[j]) {
                    storedKeys[j] = key;
                    differ[j] = 1;
                    first = std::min(first, j);
                } else if (first < count) {
                    regular = false;
                }
            }
            if (regular) {
                g.firstDiffer_.push_back(static_cast<std::uint32_t>(first));
            } else {
                g.firstDiffer_.push_back(UINT32_MAX);
                g.irregular_.emplace_back(static_cast<std::uint32_t>(r),
                                          static_cast<std::uint32_t>(g.irregularBits_.size()));
                g.irregularBits_.insert(g.irregularBits_.end(), differ.begin(), differ.end());
            }
            if (branch && i > 0)
                for (std::size_t j = 1; j < count; ++j)
                    if (differ[j] && !differ[j - 1])
                        longestMark = std::max(longestMark, characterCount(levels[j - 1].text) / 4);
        }

        if (opt.levelCopy && !folder && count >= 2) {
            if (kibByLevel.size() < count)
                kibByLevel.resize(count);
            std::uint64_t bytes = i < list.attrs.size() ? list.attrs[i].size : 0;
            kibByLevel[count - 1] += static_cast<std::int64_t>(bytes / 1024);
        }
        if (r < n)
            g.rows_ = r + 2;
        g.builtRows_ = r;
    }

    g.headers_ = {"s/n", "D/F"};
    for (std::size_t c = 2; c < g.cols_; ++c)
        g.headers_.push_back(levelOrdinal(c - 1));
    if (branch) {
        g.marks_ = "\u2514";
        for (std::size_t k = 0; k < longestMark; ++k)
            g.marks_ += "\u2500";
    }
    if (opt.levelCopy) {
        g.sumFSize_.assign(g.cols_ + 1, 0);
        for (std::size_t k = 1; k < kibByLevel.size(); ++k) {
            g.sumFSize_[k] += kibByLevel[k];
            g.sumFSize_[0] += kibByLevel[k];
        }
    }
    // Only an empty list leaves the row kept ahead of the filling without a number.
    if (n == 0)
        g.rows_ = 1;
    g.blank_ = n == 0;
    result.rowsBuilt = n;
    result.rowCountField = std::to_string(n);
    return result;
}

ExpandResult expandGrid(const SearchResult& list, const ExpandOptions& options, ExpandObserver& observer) {
    return GridBuilder::run(list, options, observer);
}

} // namespace darvick
