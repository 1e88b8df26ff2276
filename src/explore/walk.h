#pragma once
// The tree walk: from the search conditions to the search list (and attribute records). Depth first,
// a folder's line before its contents, each folder's entries in listing order. Folders that are not
// listed or are excluded are still descended; a folder already on the current path is not re-entered,
// nor is a folder on a virtual file system (proc, sysfs ...) unless the root lies on that file system.
// Doubled separators in the root are read as one, in the lines too.

#include "explore/mask.h"
#include "explore/search_result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick {

struct SearchConditions {
    // A folder, a file, or a wildcard pattern ("*", "?") in the last component; kept as typed.
    std::string root;
    SearchCondition condition = SearchCondition::Files;
    bool targetOn = false;
    std::vector<std::string> targetMasks;
    bool excludeOn = false;
    std::vector<std::string> excludeMasks;
    bool withAttributes = false; // level copy on: one attribute record per line
    // Folders read at once. 1 reads each folder and entry as the walk reaches it; more read ahead on a
    // pool of threads (file shares are latency-bound) and give the same lines in the same order. The
    // pool also shares the type and attribute requests of a large folder's entries. The dated walk reads
    // ahead on a core or so from the start, and on the whole pool once folders turn out slow.
    unsigned threads = 1;
    // With more than one thread the walk reads ahead only once folders turn out slow to read; set, it
    // reads ahead from the start (the tests exercise the pool on fast temporary folders).
    bool readAheadAlways = false;
    // Asked before each folder is opened (also an entry of unknown type, opened to learn whether it is
    // one), with the root's path or the entry's name, on whichever thread opens it: true makes the
    // opening fail as an unreadable folder's does (the tests run with rights that read everything).
    std::function<bool(std::string_view nameOrPath)> refuseListing;
    // Reads every listing as a share that gives names only (no entry types) is read: each entry's type
    // is asked of the file system. The tests walk both ways with it.
    bool listingGivesNamesOnly = false;
    // Called once a folder's listing has been read, before its entries are typed and their attributes
    // read, with the folder's name (the root's last component), on the thread that read it. The tests
    // take entries away there.
    std::function<void(std::string_view name)> listingRead;
    // False: each line (and its record) is dropped once the observer's lineAdded has seen it, so that a
    // walk whose lines are written out as they come holds no list however long it runs.
    bool keepLines = true;
};

// The count the program walks with unless told otherwise: enough requests in flight to hide a file
// share's latency, cheap on a local disk.
inline constexpr unsigned kDefaultWalkThreads = 16;
inline constexpr unsigned kMaxWalkThreads = 256;

// What a caller sees of a running walk. Every call is made on the thread that called walkTree, whatever
// the thread count.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    // A folder's listing is about to be read; base ends with the separator.
    virtual void folderEntered(std::string_view base) { (void)base; }
    // Polled after the first, 11th, 21st ... handled entry of every folder, and while a folder read
    // ahead keeps the walk waiting for longer than a moment. Returning true stops the walk there:
    // nothing more is added at any level.
    virtual bool stopRequested() { return false; }
    // The line at index was appended to the search list being built (with its attribute record when
    // the walk reads them). Lines arrive in their final order, on the thread that called walkTree.
    virtual void lineAdded(const SearchResult& result, std::size_t index) {
        (void)result;
        (void)index;
    }
    // A folder (or the root) whose listing could not be opened; it contributes nothing.
    virtual void folderUnreadable(std::string_view path, int error) {
        (void)path;
        (void)error;
    }
};

// The masks in use that can't be matched; the walk must not start while there are any.
std::vector<std::string> malformedMasks(const SearchConditions& conditions);

// The message that names them, one per line.
std::string malformedMasksMessage(const std::vector<std::string>& masks);

// True when root names an existing file or folder, or is a wildcard pattern in an existing folder.
bool searchRootUsable(const std::string& root);

// Walks the tree. Precondition: malformedMasks(conditions) is empty (malformed masks match nothing).
SearchResult walkTree(const SearchConditions& conditions, WalkObserver& observer);

// Attribute records for a list walked without them, read from the file system now (a record that
// can't be read is the fallback). progress(done, total) is called every so often and at the end;
// returning true stops the reading, and the result is then nullopt.
std::optional<AttrRecords>
readAttributeRecords(const PathList& paths, const std::function<bool(std::size_t, std::size_t)>& progress);

// The mask test of both lists: true when the entry's own name or its parent folder's name matches one
// of the masks. Exposed for the tests and the window's previews.
class MaskSet {
public:
    explicit MaskSet(const std::vector<std::string>& masks);
    bool selects(std::string_view name, std::string_view parentName) const;

private:
    std::vector<Mask> masks_;
};

} // namespace darvick
