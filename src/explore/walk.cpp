#include "explore/walk.h"

#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <utility>

namespace darvick {

MaskSet::MaskSet(const std::vector<std::string>& masks) {
    for (const auto& m : masks)
        if (auto compiled = Mask::compile(m))
            masks_.push_back(std::move(*compiled));
}

bool MaskSet::selects(std::string_view name, std::string_view parentName) const {
    for (const auto& m : masks_)
        if (m.matches(name) || m.matches(parentName))
            return true;
    return false;
}

std::vector<std::string> malformedMasks(const SearchConditions& c) {
    std::vector<std::string> out;
    if (c.targetOn)
        out = malformedMasks(c.targetMasks);
    if (c.excludeOn)
        for (auto& m : malformedMasks(c.excludeMasks))
            out.push_back(std::move(m));
    return out;
}

std::string malformedMasksMessage(const std::vector<std::string>& masks) {
    std::string msg = "次のマスクは書式が正しくないため探索できません。\n";
    for (const auto& m : masks)
        msg += "  " + m + "\n";
    msg += "マスクを修正または削除してください。";
    return msg;
}

namespace {

// The opening of a folder's listing, refused as an unreadable folder's when the conditions say so.
int openListing(const SearchConditions& c, const std::string& path) {
    if (c.refuseListing && c.refuseListing(path)) {
        errno = EACCES;
        return -1;
    }
    return openFolder(path);
}

int openListingAt(const SearchConditions& c, int dirFd, const char* name, bool inMount = false) {
    if (c.refuseListing && c.refuseListing(name)) {
        errno = EACCES;
        return -1;
    }
    return inMount ? openFolderInMount(dirFd, name) : openFolderAt(dirFd, name);
}

// Both mask lists, as switched on: the target list must select the entry, the exclusion list must not.
bool passesMasks(const SearchConditions& c, const MaskSet& target, const MaskSet& exclude,
                 std::string_view name, std::string_view parent) {
    if (c.targetOn && !target.selects(name, parent))
        return false;
    return !(c.excludeOn && exclude.selects(name, parent));
}

bool isSkippedFolderName(std::string_view name) {
    return name == "." || name == ".." || name == "$RECYCLE.BIN";
}

// The search root's own pattern: "*" and "?" as wildcards with ASCII case folded, like a listing of
// "folder/pattern"; without wildcards the name must be equal.
bool rootPatternMatches(std::string_view pattern, std::string_view name) {
    if (pattern.find_first_of("*?") == std::string_view::npos)
        return pattern == name;
    std::string escaped;
    for (char c : pattern) {
        if (c == '[')
            escaped += "[[]";
        else
            escaped += c;
    }
    auto mask = Mask::compile(escaped);
    return mask && mask->matches(name);
}

void forgetLines(SearchResult& r) {
    r.paths.forgetLines();
    r.attrs.clear();
}

// The root as the walk reads it: doubled separators made one, so that every line spells its levels.
std::string walkedRoot(const std::string& typed) {
    return paths::collapseSeparators(typed);
}

// A folder on a virtual file system (proc, sysfs ...) is listed but not entered, unless the walk started
// on that very file system: otherwise a walk of "/" would follow it through the whole machine's state.
bool leavesForVirtualFileSystem(const std::optional<std::uint64_t>& rootDevice,
                                const std::optional<FolderId>& id, int fd) {
    return id && rootDevice && id->dev != *rootDevice && onVirtualFileSystem(id, fd);
}

// The walk. It reads each folder itself as it reaches it until folders turn out slow to read (the dated
// walk, whose attributes cost more than the hand-over, has a core or so reading ahead from the start);
// then, with more than one thread, worker threads read folders (open, one fstat for the loop guard unless the
// entry's attributes or the parent's listing told it, the listing, the types the listing leaves open and, for
// the dated walk, the attributes of the entries that will be listed) earliest-in-walk-order first; the
// calling thread replays the results in exactly the order and with exactly the observer calls it makes when
// it reads alone. Only a bounded number of folders is read ahead, so memory holds the folders in flight,
// never the whole tree.
class Walker {
public:
    Walker(const SearchConditions& c, WalkObserver& obs, SearchResult& r)
        : c_(c), obs_(obs), r_(r), target_(c.targetMasks), exclude_(c.excludeMasks), condition_(c.condition),
          budget_(readAheadBudget(c.threads)) {}

    ~Walker() { stopWorkers(); }

    void run() {
        const std::string root = walkedRoot(c_.root);
        if (root.empty())
            return;
        forgetFileSystems();
        root_ = std::make_unique<Node>();
        std::string pattern;
        if (isFolder(root)) {
            path_ = paths::withTrailingSeparator(root);
            root_->fd = openListing(c_, root);
        } else {
            path_ = std::string(paths::folderPart(root));
            pattern = root.substr(path_.size());
            if (pattern.empty())
                return;
            root_->fd = openListing(c_, path_.empty() ? std::string(".") : path_);
        }
        int openError = errno;
        obs_.folderEntered(path_);
        if (root_->fd < 0) {
            ++r_.unreadableFolders;
            obs_.folderUnreadable(root, openError);
            return;
        }
        root_->id = folderId(root_->fd);
        // Set before any worker starts; read-only afterwards.
        if (root_->id)
            rootDevice_ = root_->id->dev;
        root_->name = path_.empty() ? std::string() : std::string(paths::lastComponent(path_));
        if (path_ == paths::kSeparatorText)
            root_->name = path_;
        if (c_.withAttributes && c_.threads > 1) {
            // The dated walk asks for every entry's attributes: even on a fast local disk a core or so
            // that would otherwise wait idle is worth reading folders ahead while this thread replays
            // them. The rest of the pool joins only once folders turn out slow to read.
            const unsigned cores = std::max(std::thread::hardware_concurrency(), 2u);
            ahead_ = std::min<std::size_t>(budget_, 32);
            startWorkers(std::min(c_.threads, cores - 1));
            engaged_ = true;
            shareProbes_.store(true);
        }
        auto started = std::chrono::steady_clock::now();
        listNode(*root_, pattern.empty() ? nullptr : &pattern, true);
        noteRead(started, root_->listing.size());
        root_->state = Node::Done;
        if (engaged_) {
            {
                std::lock_guard lock(mutex_);
                queueChildren(*root_);
            }
            work_.notify_all();
        }
        if (root_->readError != 0) {
            ++r_.unreadableFolders;
            obs_.folderUnreadable(path_, root_->readError);
        } else {
            replay(*root_);
        }
        stopWorkers();
        root_.reset();
    }

private:
    struct Node;
    struct Item {
        std::uint32_t index; // in the folder's listing
        bool folder = false;
        bool listed = false;            // passes the condition and the masks
        std::uint32_t attrs = kNoAttrs; // in the folder's probes, when read
        int fd = -1;                    // the folder, opened when its type was asked
        std::optional<FolderId> id;     // the folder's, when its attributes were read
        std::unique_ptr<Node> child;    // folders to descend
    };
    static constexpr std::uint32_t kNoAttrs = UINT32_MAX;
    static constexpr std::uint32_t kDropped = UINT32_MAX;
    // Requests per batch: small enough that a folder of a few dozen entries on a slow share is spread
    // over several workers, large enough that on a local disk the hand-over costs little.
    static constexpr std::uint32_t kProbeBatch = 8;
    // An entry whose type the listing left open, or whose attributes the dated walk lists.
    struct Probe {
        std::uint32_t item;
        bool typeAsked;
        bool folder = false;
        bool read = false; // attrs were read
        int fd = -1;       // the folder, when opening it told its type
        FileAttributes attrs;
        std::optional<FolderId> id;
    };
    struct Node {
        enum State { Pending, Reading, Done };
        Node* parent = nullptr;
        std::vector<std::uint32_t> position; // child indexes from the root: the walk order
        std::string name;                    // own name (the parent name of its entries)
        State state = Pending;
        bool queued = false;
        int fd = -1;
        int openError = 0;
        int readError = 0;
        bool skipped = false; // already on the path, or a virtual file system's: listed, not entered
        std::optional<FolderId> id;
        std::uint64_t listedIno = 0; // the parent's listing's number for it, when it gave its type
        DirListing listing;
        std::vector<Item> items;
        std::vector<Probe> probes;
        std::atomic<std::uint32_t> nextBatch{0};
        std::uint32_t batches = 0;
        std::uint32_t helpers = 0; // under mutex_: threads running batches of this folder's probes
        ~Node() { closeFd(fd); }
    };
    struct EarlierInWalk {
        bool operator()(const Node* a, const Node* b) const { return a->position < b->position; }
    };

    // Folders read ahead and not yet replayed. Each holds its descriptor open (its sub-folders are opened
    // from it), so the count stays well inside the open-file limit.
    static std::size_t readAheadBudget(unsigned threads) {
        std::size_t budget = std::max<std::size_t>(64, 8 * std::size_t{threads});
        struct rlimit limit {};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            std::size_t room = limit.rlim_cur > 256 ? (limit.rlim_cur - 256) / 2 : 8;
            budget = std::min(budget, std::max<std::size_t>(room, 8));
        }
        return budget;
    }

    bool passes(std::string_view name, std::string_view parent) const {
        return passesMasks(c_, target_, exclude_, name, parent);
    }

    bool listsFolders() const {
        return c_.condition == SearchCondition::Folders || c_.condition == SearchCondition::Both;
    }
    bool listsFiles() const {
        return c_.condition == SearchCondition::Files || c_.condition == SearchCondition::Both;
    }

    // Opens (unless it is the root), guards against a loop, lists and types the entries of n.
    void readNode(Node& n, bool here) {
        if (n.parent) {
            if (n.fd >= 0) {
                preOpened_.fetch_sub(1, std::memory_order_relaxed);
            } else if (n.listedIno != 0 && !n.id && listingNumbersFolders(n.parent->id, n.parent->fd)) {
                // A folder the listing numbered, opened without crossing a mount: its identity is the
                // parent's device and that number, which saves a request per folder.
                n.fd = openListingAt(c_, n.parent->fd, n.name.c_str(), true);
                if (n.fd >= 0)
                    n.id = FolderId{n.parent->id->dev, n.listedIno};
                else if (errno != EACCES && errno != ENOENT)
                    n.fd = openListingAt(c_, n.parent->fd, n.name.c_str());
            } else {
                n.fd = openListingAt(c_, n.parent->fd, n.name.c_str());
            }
            if (n.fd < 0) {
                n.openError = errno;
                return;
            }
            // The attributes read for the entry named this folder already (a link followed, as here).
            if (!n.id)
                n.id = folderId(n.fd);
            bool skipped = leavesForVirtualFileSystem(rootDevice_, n.id, n.fd);
            if (n.id)
                for (const Node* a = n.parent; a && !skipped; a = a->parent)
                    skipped = a->id && *a->id == *n.id;
            if (skipped) {
                n.skipped = true;
                closeFd(n.fd);
                n.fd = -1;
                return;
            }
        }
        listNode(n, nullptr, here);
    }

    // Lists n, then types the entries the listing leaves open and reads the dated walk's attributes of
    // the entries that will be listed. Those requests go out in batches that idle workers share, so a
    // large folder on a slow share is not read one entry after another. here: the replay reads n.
    void listNode(Node& n, const std::string* pattern, bool here) {
        if (!n.listing.read(n.fd, readsFillToTheEnd(n.id, n.fd))) {
            n.readError = errno;
            return;
        }
        if (c_.listingRead)
            c_.listingRead(n.name);
        n.items.reserve(n.listing.size());
        if (c_.withAttributes)
            n.probes.reserve(n.listing.size());
        for (std::uint32_t i = 0; i < n.listing.size(); ++i) {
            std::string_view name = n.listing.name(i);
            if (pattern && !rootPatternMatches(*pattern, name))
                continue;
            Item item;
            item.index = i;
            const EntryKind kind = c_.listingGivesNamesOnly ? EntryKind::Unknown : n.listing.kind(i);
            const auto at = static_cast<std::uint32_t>(n.items.size());
            if (kind == EntryKind::Link || kind == EntryKind::Unknown) {
                n.probes.push_back({at, true, false, false, -1, {}, {}});
            } else {
                item.folder = kind == EntryKind::Folder;
                if (item.folder && isSkippedFolderName(name))
                    continue;
                item.listed = (item.folder ? listsFolders() : listsFiles()) && passes(name, n.name);
                if (item.listed && c_.withAttributes)
                    n.probes.push_back({at, false, false, false, -1, {}, {}});
            }
            n.items.push_back(std::move(item));
        }
        probe(n, here);
        if (cancelled_.load(std::memory_order_relaxed)) {
            for (Probe& pr : n.probes)
                closeFd(pr.fd);
            n.probes = {};
            return;
        }
        bool dropped = false;
        for (std::uint32_t p = 0; p < n.probes.size(); ++p) {
            const Probe& pr = n.probes[p];
            Item& item = n.items[pr.item];
            if (pr.typeAsked) {
                item.folder = pr.folder;
                item.fd = pr.fd;
                std::string_view name = n.listing.name(item.index);
                if (item.folder && isSkippedFolderName(name)) {
                    if (item.fd >= 0) {
                        closeFd(item.fd);
                        preOpened_.fetch_sub(1, std::memory_order_relaxed);
                    }
                    item.index = kDropped;
                    dropped = true;
                    continue;
                }
                item.listed = (item.folder ? listsFolders() : listsFiles()) && passes(name, n.name);
            }
            if (item.listed && pr.read)
                item.attrs = p;
            item.id = pr.id;
        }
        if (dropped)
            std::erase_if(n.items, [](const Item& item) { return item.index == kDropped; });
        if (!c_.withAttributes)
            n.probes = {};
        for (std::uint32_t k = 0; k < n.items.size(); ++k) {
            Item& item = n.items[k];
            if (!item.folder)
                continue;
            item.child = std::make_unique<Node>();
            item.child->fd = std::exchange(item.fd, -1);
            item.child->id = item.id;
            if (!c_.listingGivesNamesOnly && n.listing.kind(item.index) == EntryKind::Folder)
                item.child->listedIno = n.listing.ino(item.index);
            item.child->parent = &n;
            item.child->name.assign(n.listing.name(item.index));
            item.child->position = n.position;
            item.child->position.push_back(k);
        }
    }

    // One batch of n's requests; any thread may run it, each batch is run once.
    void runProbes(Node& n, std::uint32_t batch) {
        const std::size_t end =
            std::min<std::size_t>(n.probes.size(), (batch + 1) * std::size_t{kProbeBatch});
        for (std::size_t p = batch * std::size_t{kProbeBatch}; p < end; ++p) {
            Probe& pr = n.probes[p];
            const char* name = n.listing.cname(n.items[pr.item].index);
            if (c_.withAttributes) {
                // One request gives the type as well.
                std::optional<FileAttributes> a =
                    attributesAt(n.fd, name, pr.typeAsked ? &pr.folder : nullptr, &pr.id);
                if (a) {
                    pr.attrs = *a;
                    pr.read = true;
                }
            } else if (pr.typeAsked && preOpened_.load(std::memory_order_relaxed) < budget_) {
                // Opening a folder tells its type and is needed anyway to read it: on a share one
                // round trip fewer per folder. What fails for another reason than not being a folder
                // (no rights, no descriptors) is asked for its type instead.
                pr.fd = openListingAt(c_, n.fd, name);
                const int error = errno;
                if (pr.fd >= 0) {
                    pr.folder = true;
                    preOpened_.fetch_add(1, std::memory_order_relaxed);
                } else if (error != ENOTDIR && error != ENOENT && error != ELOOP) {
                    pr.folder = isFolderAt(n.fd, name);
                }
            } else {
                pr.folder = isFolderAt(n.fd, name);
            }
        }
    }

    void probe(Node& n, bool here) {
        const auto batches = static_cast<std::uint32_t>((n.probes.size() + kProbeBatch - 1) / kProbeBatch);
        n.batches = batches;
        bool shared = false;
        for (;;) {
            if (cancelled_.load(std::memory_order_relaxed))
                break;
            const std::uint32_t b = n.nextBatch.fetch_add(1);
            if (b >= batches)
                break;
            const auto started = std::chrono::steady_clock::now();
            runProbes(n, b);
            // A slow batch counts as a slow read: a share that gives names only engages the workers
            // inside the first large folder.
            if (here)
                noteRead(started, kProbeBatch);
            if (!shared && shareProbes_.load(std::memory_order_relaxed) && b + 2 < batches) {
                shared = true;
                std::lock_guard lock(mutex_);
                probing_.insert(std::upper_bound(probing_.begin(), probing_.end(), &n, EarlierInWalk{}), &n);
                wakeIdle(batches - b - 2);
            }
        }
        if (!shared)
            return;
        // Every batch is claimed: once no helper is left inside n, all of them are done.
        std::unique_lock lock(mutex_);
        std::erase(probing_, &n);
        probed_.wait(lock, [&n] { return n.helpers == 0; });
    }

    // Under mutex_, with lock: runs batches of the earliest folder whose requests are shared. False when
    // there was none.
    bool helpProbe(std::unique_lock<std::mutex>& lock) {
        if (probing_.empty())
            return false;
        Node& n = *probing_.front();
        ++n.helpers;
        lock.unlock();
        for (;;) {
            if (cancelled_.load(std::memory_order_relaxed))
                break;
            const std::uint32_t b = n.nextBatch.fetch_add(1);
            if (b >= n.batches)
                break;
            runProbes(n, b);
        }
        lock.lock();
        std::erase(probing_, &n);
        if (--n.helpers == 0)
            probed_.notify_all();
        return true;
    }

    // Under mutex_, once the workers run: the sub-folders of n wait for a worker. Returns how many.
    std::size_t queueChildren(Node& n) {
        std::size_t count = 0;
        for (auto& item : n.items)
            if (item.child && item.child->state == Node::Pending && !item.child->queued) {
                item.child->queued = true;
                pending_.insert(item.child.get());
                ++count;
            }
        return count;
    }

    // Under mutex_, as the workers start: every folder read so far whose sub-folders the replay has not
    // reached queues them (the replay reads alone until then and queues nothing).
    void queueUnread(Node& n) {
        queueChildren(n);
        for (auto& item : n.items)
            if (item.child && item.child->state == Node::Done)
                queueUnread(*item.child);
    }

    // Under mutex_: wakes up to n idle workers.
    void wakeIdle(std::size_t n) {
        n = std::min(n, idleWorkers_);
        for (std::size_t i = 0; i < n; ++i)
            work_.notify_one();
    }

    // Under mutex_: wakes as many idle workers as there is work they may take.
    void wakeWorkers(std::size_t work) {
        std::size_t room = outstanding_ < ahead_ ? ahead_ - outstanding_ : 0;
        std::size_t n = std::min({work, room, idleWorkers_});
        for (std::size_t i = 0; i < n; ++i)
            work_.notify_one();
    }

    // Slower than a warm local disk reads a folder of that many entries, its attributes included.
    static bool slowRead(std::chrono::steady_clock::time_point started, std::size_t entries) {
        const auto took = std::chrono::steady_clock::now() - started;
        return took >= std::chrono::microseconds(500) + entries * std::chrono::microseconds(5);
    }

    // The workers join in once folders turn out slow to read (a file share, a cold disk): on a warm local
    // disk a read costs less than handing it to another thread, and the replay reads each folder itself.
    void noteRead(std::chrono::steady_clock::time_point started, std::size_t entries) {
        if (wholePool_ || c_.threads <= 1)
            return;
        const bool slow = slowRead(started, entries);
        // Counted over the reads so far, so that a busy machine pausing the walk now and then does not
        // make a local disk look slow.
        ++reads_;
        if (slow)
            ++slowReads_;
        if (!c_.readAheadAlways && (slowReads_ < 4 || slowReads_ * 4 < reads_))
            return;
        engaged_ = true;
        wholePool_ = true;
        startWorkers(std::min(c_.threads, kMaxWalkThreads));
        shareProbes_.store(true);
        std::lock_guard lock(mutex_);
        ahead_ = budget_;
        if (root_)
            queueUnread(*root_);
        wakeWorkers(pending_.size());
    }

    // Tops the pool up to count threads.
    void startWorkers(unsigned count) {
        while (workers_.size() < count)
            workers_.emplace_back([this] { workLoop(); });
    }

    void stopWorkers() {
        cancelled_.store(true);
        {
            std::lock_guard lock(mutex_);
            pending_.clear();
        }
        work_.notify_all();
        for (auto& t : workers_)
            t.join();
        workers_.clear();
    }

    void workLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            while (!cancelled_.load() && probing_.empty() && (pending_.empty() || outstanding_ >= ahead_)) {
                ++idleWorkers_;
                work_.wait(lock);
                --idleWorkers_;
            }
            if (cancelled_.load())
                return;
            // Batches of a folder already being read come first: that folder is earlier in the walk.
            if (helpProbe(lock))
                continue;
            Node* n = takeNextPending();
            lock.unlock();
            readNode(*n, false);
            lock.lock();
            finishRead(*n, true);
            if (awaited_ == n)
                ready_.notify_one();
        }
    }

    // Under mutex_: the earliest folder waiting to be read, now counted as being read ahead.
    Node* takeNextPending() {
        Node* n = *pending_.begin();
        pending_.erase(pending_.begin());
        n->queued = false;
        n->state = Node::Reading;
        ++outstanding_;
        return n;
    }

    // Under mutex_: a folder read ahead is ready for the replay and its sub-folders for the workers.
    // A worker goes on with one of the sub-folders itself (takesOne).
    void finishRead(Node& n, bool takesOne) {
        if (n.openError == EMFILE || n.openError == ENFILE) {
            // Out of descriptors while others are held for the read-ahead: the replay reads this one
            // itself when it gets there, after it has let go of the folders it finished.
            n.openError = 0;
            n.state = Node::Pending;
            --outstanding_;
            return;
        }
        n.state = Node::Done;
        if (!cancelled_.load()) {
            std::size_t queued = queueChildren(n);
            wakeWorkers(takesOne && queued > 0 ? queued - 1 : queued);
        }
    }

    // The replay reads n (marked Reading) itself; the lock is taken only once the workers run, to hand
    // them its sub-folders.
    void readHere(Node& n) {
        auto started = std::chrono::steady_clock::now();
        readNode(n, true);
        noteRead(started, n.listing.size());
        if (!engaged_) {
            n.state = Node::Done;
            return;
        }
        std::lock_guard lock(mutex_);
        n.state = Node::Done;
        wakeWorkers(queueChildren(n));
    }

    // Waits until the folder the replay needs next is read (or reads it here when no worker has taken
    // it); polls for a stop while the wait lasts longer than a moment. False when the walk was stopped.
    bool acquire(Node& n) {
        if (!engaged_) {
            // No worker runs, so nothing else touches the folders: read here, with no hand-over.
            n.state = Node::Reading;
            readHere(n);
            return true;
        }
        std::unique_lock lock(mutex_);
        std::optional<std::chrono::steady_clock::time_point> waitedFrom;
        for (;;) {
            if (n.state == Node::Done) {
                --outstanding_;
                wakeWorkers(std::min<std::size_t>(pending_.size(), 1)); // room for one more
                if (waitedFrom) {
                    // While only part of the pool runs, a long wait for a worker's read is a slow read.
                    lock.unlock();
                    noteRead(*waitedFrom, n.listing.size());
                }
                return true;
            }
            if (n.state == Node::Pending) {
                if (n.queued) {
                    pending_.erase(&n);
                    n.queued = false;
                }
                n.state = Node::Reading;
                lock.unlock();
                readHere(n);
                return true;
            }
            if (helpProbe(lock))
                continue;
            if (helping_ && !pending_.empty() && outstanding_ < ahead_) {
                // A worker has the folder needed next: read ahead here too rather than sleep, which on a
                // busy machine costs more than the read.
                Node* p = takeNextPending();
                lock.unlock();
                auto started = std::chrono::steady_clock::now();
                readNode(*p, true);
                // On a slow file system the workers keep enough reads in flight, and a long read here
                // would keep the replay (and a stop) waiting after the folder it needs has arrived.
                // Before that (the dated walk's core or so on a local disk) a large folder, or a busy
                // machine's pause, is no such sign: the replay's reads count as much as a worker's.
                if (wholePool_ && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(2))
                    helping_ = false;
                noteRead(started, p->listing.size());
                lock.lock();
                finishRead(*p, false);
                continue;
            }
            if (!waitedFrom)
                waitedFrom = std::chrono::steady_clock::now();
            awaited_ = &n;
            bool read = ready_.wait_for(lock, std::chrono::milliseconds(50),
                                        [&n] { return n.state != Node::Reading; });
            awaited_ = nullptr;
            if (!read) {
                lock.unlock();
                if (obs_.stopRequested()) {
                    markStopped();
                    return false;
                }
                lock.lock();
            }
        }
    }

    void markStopped() {
        condition_ = SearchCondition::Stopped;
        r_.stopped = true;
        // Nothing more is added: the workers end before the replay lets go of the folders they use.
        stopWorkers();
    }

    void add(const Node& n, const Item& item, std::string_view name) {
        r_.paths.append(path_, name);
        if (c_.withAttributes) {
            if (item.attrs != kNoAttrs) {
                const FileAttributes& a = n.probes[item.attrs].attrs;
                r_.attrs.push_back({a.size, a.created, a.modified, a.accessed});
            } else
                r_.attrs.push_back(fallbackAttrRecord());
        }
        obs_.lineAdded(r_, r_.paths.size() - 1);
        if (!c_.keepLines)
            forgetLines(r_);
    }

    void replay(Node& n) {
        std::size_t counter = 0;
        for (auto& item : n.items) {
            std::string_view name = n.listing.name(item.index);
            if (item.folder) {
                if (item.listed)
                    add(n, item, name);
                descend(item, name);
                if (condition_ == SearchCondition::Stopped)
                    return;
            } else if (item.listed) {
                add(n, item, name);
            }
            if (counter % 10 == 0 && obs_.stopRequested()) {
                markStopped();
                return;
            }
            ++counter;
        }
    }

    void descend(Item& item, std::string_view name) {
        Node& child = *item.child;
        const std::size_t baseLen = path_.size();
        path_.append(name);
        path_.push_back(paths::kSeparator);
        obs_.folderEntered(path_);
        if (!acquire(child)) {
            path_.resize(baseLen);
            return;
        }
        if (child.openError != 0) {
            ++r_.unreadableFolders;
            obs_.folderUnreadable(std::string_view(path_).substr(0, path_.size() - 1), child.openError);
        } else if (!child.skipped) {
            if (child.readError != 0) {
                ++r_.unreadableFolders;
                obs_.folderUnreadable(path_, child.readError);
            } else {
                replay(child);
            }
        }
        path_.resize(baseLen);
        // Once stopped the workers are gone, so the folder may go whatever state its sub-folders are in.
        item.child.reset();
    }

    const SearchConditions& c_;
    WalkObserver& obs_;
    SearchResult& r_;
    MaskSet target_, exclude_;
    SearchCondition condition_;
    std::string path_;
    std::unique_ptr<Node> root_;
    std::optional<std::uint64_t> rootDevice_;

    const std::size_t budget_;
    // Under mutex_: folders read ahead at most now. A core or so reading ahead of a fast disk keeps the
    // replay fed with a few; the whole pool on a slow one needs the whole budget.
    std::size_t ahead_ = 0;
    std::mutex mutex_;
    std::condition_variable work_;   // a folder to read, or the end
    std::condition_variable ready_;  // a folder was read
    std::condition_variable probed_; // a folder's last helper left its probes
    std::vector<Node*> probing_;     // folders whose probes idle threads may share, earliest first
    std::set<Node*, EarlierInWalk> pending_;
    std::size_t outstanding_ = 0; // read or being read by a worker, not yet replayed
    std::size_t idleWorkers_ = 0;
    Node* awaited_ = nullptr; // the folder the replay waits for
    bool helping_ = true;     // the replay reads ahead itself while it waits
    bool engaged_ = false;    // the workers read folders ahead
    bool wholePool_ = false;  // every thread asked for runs: the reads were slow
    // Idle workers may share a folder's probes: the pool runs, engaged or for the dated walk alone.
    std::atomic<bool> shareProbes_{false};
    // Folders opened while their type was asked and not read yet: each holds a descriptor, so they
    // are kept within the read-ahead's budget.
    std::atomic<std::size_t> preOpened_{0};
    std::size_t reads_ = 0, slowReads_ = 0;
    std::atomic<bool> cancelled_{false};
    std::vector<std::thread> workers_;
};

} // namespace

bool searchRootUsable(const std::string& root) {
    if (root.empty())
        return false;
    if (exists(root))
        return true;
    std::string_view last = paths::lastComponent(root);
    if (last.find_first_of("*?") == std::string_view::npos)
        return false;
    std::string folder(paths::folderPart(root));
    return isFolder(folder.empty() ? std::string(".") : folder);
}

std::optional<AttrRecords>
readAttributeRecords(const PathList& paths, const std::function<bool(std::size_t, std::size_t)>& progress) {
    AttrRecords out;
    const std::size_t n = paths.size();
    out.reserve(n);
    std::string path;
    for (std::size_t i = 0; i < n; ++i) {
        // Often enough for a bar and a stop to feel immediate, seldom enough to cost nothing.
        if (i % 256 == 0 && progress && progress(i, n))
            return std::nullopt;
        path.assign(paths[i]);
        if (auto a = attributes(path))
            out.push_back({a->size, a->created, a->modified, a->accessed});
        else
            out.push_back(fallbackAttrRecord());
    }
    if (progress && progress(n, n))
        return std::nullopt;
    return out;
}

SearchResult walkTree(const SearchConditions& conditions, WalkObserver& observer) {
    SearchResult result;
    result.withAttributes = conditions.withAttributes;
    // As the walk chooses where to start.
    const std::string& root = conditions.root;
    if (!root.empty())
        result.rootFolder =
            isFolder(root) ? paths::withTrailingSeparator(root) : std::string(paths::folderPart(root));
    if (conditions.condition == SearchCondition::Stopped)
        return result;
    raiseOpenFolderLimit();
    Walker(conditions, observer, result).run();
    return result;
}

} // namespace darvick
