#include "grid/grid.h"

#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <thread>

namespace darvick {

namespace {

// The marker's folder test. Rows come folder by folder, so a folder's listing is read once, when its
// first row is built, and its rows look their kind up there instead of asking the system once per row
// (one call per row is what dominates a large expansion). Entries the listing can't tell (links, file
// systems without kinds, names not found) and paths too long for the system's path calls are tested one
// by one, the long ones resolved folder by folder from the root as the walk found them.
class FolderTest {
public:
    bool operator()(std::string_view path) {
        std::string_view folder = paths::folderPart(path);
        std::string_view name = path.substr(folder.size());
        if (!folder.empty() && !name.empty()) {
            std::size_t depth =
                static_cast<std::size_t>(std::count(folder.begin(), folder.end(), paths::kSeparator));
            if (byDepth_.size() <= depth)
                byDepth_.resize(depth + 1);
            Level& level = byDepth_[depth];
            if (!level.valid || level.folder != folder) {
                level.valid = true;
                level.folder.assign(folder);
                level.cursor = 0;
                int fd = openFolder(level.folder);
                level.listed = fd >= 0 && level.listing.read(fd);
                closeFd(fd);
            }
            if (level.listed) {
                EntryKind kind = level.find(name);
                if (kind == EntryKind::Folder)
                    return true;
                if (kind == EntryKind::File)
                    return false;
            }
        }
        return onPath(path);
    }

private:
    struct Level {
        std::string folder;
        bool valid = false;
        bool listed = false;
        DirListing listing;
        std::size_t cursor = 0;

        // Unknown when the name is not listed (or the listing can't tell its kind).
        EntryKind find(std::string_view name) {
            std::size_t n = listing.size();
            if (cursor >= n || listing.name(cursor) != name) {
                std::size_t lo = 0, hi = n;
                while (lo < hi) {
                    std::size_t mid = lo + (hi - lo) / 2;
                    if (listingLess(listing.name(mid), name))
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                if (lo >= n || listing.name(lo) != name)
                    return EntryKind::Unknown;
                cursor = lo;
            }
            EntryKind kind = listing.kind(cursor++);
            return kind == EntryKind::Link ? EntryKind::Unknown : kind;
        }
    };

    bool onPath(std::string_view path) {
        text_.assign(path);
        errno = 0;
        if (isFolder(text_))
            return true;
        return errno == ENAMETOOLONG && longPath(path);
    }

    bool longPath(std::string_view path) {
        paths::splitLevelsWithKeys(path, levels_);
        if (levels_.size() < 2 || levels_.front().text != paths::kSeparatorText)
            return false;
        int fd = ::open(std::string(paths::kSeparatorText).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t j = 1; fd >= 0 && j + 1 < levels_.size(); ++j) {
            int next = ::openat(fd, std::string(levels_[j].text).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            closeFd(fd);
            fd = next;
        }
        if (fd < 0)
            return false;
        bool folder = isFolderAt(fd, std::string(levels_.back().text).c_str());
        closeFd(fd);
        return folder;
    }

    std::vector<Level> byDepth_;
    std::string text_;
    std::vector<paths::PathLevel> levels_;
};

// The folder tests of all rows, made in blocks shortly before the rows that need them, by helper
// threads and by the builder itself while it would otherwise wait. Each test is one system call, which
// dominates the expansion of a large list; spreading them keeps the expansion close to the walk's pace.
class FolderTests {
public:
    FolderTests(const PathList& paths, std::vector<unsigned char>& out)
        : paths_(paths), out_(out), blocks_((paths.size() + kBlock - 1) / kBlock),
          done_(std::make_unique<std::atomic<bool>[]>(blocks_)) {
        out_.assign(paths.size(), 0);
        for (std::size_t b = 0; b < blocks_; ++b)
            done_[b].store(false, std::memory_order_relaxed);
        if (blocks_ < 2)
            return;
        unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u) - 1;
        for (unsigned h = 0; h < helpers; ++h)
            threads_.emplace_back([this] {
                FolderTest test;
                while (!cancel_.load(std::memory_order_relaxed) && claimAndRun(test)) {
                }
            });
    }
    FolderTests(const FolderTests&) = delete;
    FolderTests& operator=(const FolderTests&) = delete;
    ~FolderTests() {
        cancel_.store(true);
        for (auto& t : threads_)
            t.join();
    }

    // Row i's test, waiting for (or making) its block.
    bool folder(std::size_t i) {
        std::size_t b = i / kBlock;
        while (!done_[b].load(std::memory_order_acquire)) {
            if (!claimAndRun(own_))
                done_[b].wait(false, std::memory_order_acquire);
        }
        return out_[i] != 0;
    }

private:
    static constexpr std::size_t kBlock = 2048;

    bool claimAndRun(FolderTest& test) {
        std::size_t b = next_.fetch_add(1);
        if (b >= blocks_)
            return false;
        std::size_t end = std::min(paths_.size(), (b + 1) * kBlock);
        for (std::size_t i = b * kBlock; i < end; ++i)
            out_[i] = test(paths_[i]);
        done_[b].store(true, std::memory_order_release);
        done_[b].notify_all();
        return true;
    }

    const PathList& paths_;
    std::vector<unsigned char>& out_;
    std::size_t blocks_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> cancel_{false};
    FolderTest own_;
    std::vector<std::thread> threads_;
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
        g.links_.from_ = opt.workingFolder;
        if (opt.relativeLinks) {
            // A list walked from a relative root is named from the working folder, and its link base
            // too: the base is then found in its paths, and a writer can name the base absolutely.
            g.links_.base_ = paths::linkBase(opt.locNum, paths::pathFrom(opt.workingFolder, opt.parentField));
        }
    }
    if (tree)
        g.firstDiffer_.reserve(n);

    FolderTests folderTests(paths, g.folder_);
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
        const bool folder = folderTests.folder(i);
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
