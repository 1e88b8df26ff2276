#include "platform/dir_listing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace darvick {
namespace {

unsigned char foldByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

EntryKind kindOf(unsigned char dtype) {
    switch (dtype) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        return EntryKind::Unknown;
    default:
        return EntryKind::File;
    }
}

FileTime fromTs(const statx_timestamp& ts) {
    return {ts.tv_sec, static_cast<std::int32_t>(ts.tv_nsec)};
}

std::optional<FileAttributes> statxAt(int dirFd, const char* name, bool* folder,
                                      std::optional<FolderId>* id = nullptr) {
    struct statx sx {};
    if (folder)
        *folder = false;
    if (id)
        id->reset();
    if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_CTIME | STATX_BTIME | STATX_INO,
              &sx) != 0)
        return std::nullopt;
    if (folder)
        *folder = (sx.stx_mask & STATX_TYPE) && S_ISDIR(sx.stx_mode);
    if (id && (sx.stx_mask & STATX_INO))
        *id = FolderId{static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                       static_cast<std::uint64_t>(sx.stx_ino)};
    FileAttributes a;
    a.size = sx.stx_size;
    a.modified = fromTs(sx.stx_mtime);
    a.accessed = fromTs(sx.stx_atime);
    // Some file systems answer for the birth time without keeping one and give the epoch.
    a.born = (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
    a.created = a.born ? fromTs(sx.stx_btime) : fromTs(sx.stx_ctime);
    return a;
}

} // namespace

void raiseOpenFolderLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool listingLess(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    // Names of one folder mostly share whole runs of bytes, case included: equal words are passed over
    // eight bytes at a time, and only bytes that differ are folded.
    for (size_t i = 0; i < n; ++i) {
        while (i + 8 <= n) {
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y)
                break;
            i += 8;
        }
        if (i == n)
            break;
        unsigned char x = foldByte(static_cast<unsigned char>(a[i]));
        unsigned char y = foldByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool DirListing::read(int dirFd, bool fillsEachRead) {
    // Reads from the descriptor's current offset: each folder is opened fresh and read once.
    names_.clear();
    entries_.clear();
    // getdents64 straight on the folder's descriptor: no duplicate descriptor and no stream per folder,
    // which a walk over tens of thousands of folders would pay for in system calls.
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t n = getdents64(dirFd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        // Room for every name and entry of this read at once, rather than growing name by name.
        const auto bytes = static_cast<std::size_t>(n);
        if (names_.capacity() < names_.size() + bytes)
            names_.reserve(std::max(2 * names_.capacity(), names_.size() + bytes));
        if (entries_.capacity() < entries_.size() + bytes / 24)
            entries_.reserve(std::max(2 * entries_.capacity(), entries_.size() + bytes / 24));
        for (ssize_t pos = 0; pos < n;) {
            auto* d = reinterpret_cast<dirent64*>(buffer.data() + pos);
            pos += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            size_t len = std::strlen(name);
            entries_.push_back({static_cast<std::uint64_t>(d->d_ino),
                                static_cast<std::uint32_t>(names_.size()), static_cast<std::uint16_t>(len),
                                kindOf(d->d_type)});
            names_.append(name, len + 1);
        }
        // The largest entry is a 255-byte name with its header, padded.
        constexpr std::size_t kLargestEntry = sizeof(dirent64) + 8;
        if (fillsEachRead && static_cast<std::size_t>(n) + kLargestEntry <= buffer.size())
            break;
    }
    std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
        return listingLess({names_.data() + a.offset, a.length}, {names_.data() + b.offset, b.length});
    });
    return true;
}

int openFolder(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openFolderAt(int dirFd, const char* name) {
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openFolderInMount(int dirFd, const char* name) {
    static std::atomic<bool> unsupported{false};
    if (unsupported.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, dirFd, name, &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        unsupported.store(true, std::memory_order_relaxed);
    return static_cast<int>(fd);
}

void closeFd(int fd) {
    if (fd >= 0)
        close(fd);
}

std::optional<FolderId> folderId(int fd) {
    // An open folder keeps its device and number: no need to ask a share again for what the opening
    // just brought in.
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &sx) != 0 || !(sx.stx_mask & STATX_INO))
        return std::nullopt;
    return FolderId{static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                    static_cast<std::uint64_t>(sx.stx_ino)};
}

namespace {

struct FileSystemTraits {
    bool fillsEachRead = false;
    bool isVirtual = false;
    bool numbersFolders = false;
};

// Not every kernel header names these.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kFuseCtlMagic = 0x65735543;
constexpr unsigned long kMqueueMagic = 0x19800202;

bool virtualMagic(unsigned long type) {
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case kConfigFsMagic:
    case kFuseCtlMagic:
    case kMqueueMagic:
    case HUGETLBFS_MAGIC:
    case BINFMTFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case NSFS_MAGIC:
    case RDTGROUP_SUPER_MAGIC:
    case BINDERFS_SUPER_MAGIC:
    case AAFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// devtmpfs answers statfs as a tmpfs does; only the mount table tells the device folder from /tmp.
bool mountedAsDevtmpfs(std::uint64_t dev) {
    std::ifstream table("/proc/self/mountinfo");
    const std::string id = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    std::string line;
    while (std::getline(table, line)) {
        // "36 35 0:6 / /dev rw - devtmpfs udev rw": the third field is the device, the type follows " - ".
        std::size_t a = line.find(' ');
        std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        std::size_t c = b == std::string::npos ? b : line.find(' ', b + 1);
        if (c == std::string::npos || line.compare(b + 1, c - b - 1, id) != 0)
            continue;
        std::size_t dash = line.find(" - ", c);
        if (dash != std::string::npos && line.compare(dash + 3, 9, "devtmpfs ") == 0)
            return true;
    }
    return false;
}

// Devices are numbered again once unmounted (at once for proc, tmpfs and the like): what a device
// number stood for is kept for one walk only.
std::mutex knownMutex;
std::vector<std::pair<std::uint64_t, FileSystemTraits>> known;
std::atomic<unsigned> knownGeneration{0};

FileSystemTraits fileSystemTraits(const std::optional<FolderId>& id, int fd) {
    if (!id)
        return {};
    // A walk stays on one or two file systems: the last answer is kept per thread, the rest shared.
    struct Last {
        unsigned generation;
        std::uint64_t dev;
        FileSystemTraits traits;
    };
    thread_local std::optional<Last> last;
    const unsigned generation = knownGeneration.load(std::memory_order_acquire);
    if (last && last->generation == generation && last->dev == id->dev)
        return last->traits;
    FileSystemTraits traits;
    {
        std::lock_guard lock(knownMutex);
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == id->dev; });
        if (it != known.end()) {
            traits = it->second;
        } else {
            struct statfs fs {};
            if (fstatfs(fd, &fs) == 0) {
                const auto type = static_cast<unsigned long>(fs.f_type);
                traits.fillsEachRead = type == EXT4_SUPER_MAGIC || type == TMPFS_MAGIC;
                // Their listings give a folder's own inode number, and one mount holds one device (no
                // subvolumes, no layers).
                traits.numbersFolders =
                    type == EXT4_SUPER_MAGIC || type == TMPFS_MAGIC || type == XFS_SUPER_MAGIC;
                traits.isVirtual = virtualMagic(type) || (type == TMPFS_MAGIC && mountedAsDevtmpfs(id->dev));
            }
            known.emplace_back(id->dev, traits);
        }
    }
    last = Last{generation, id->dev, traits};
    return traits;
}

} // namespace

void forgetFileSystems() {
    std::lock_guard lock(knownMutex);
    known.clear();
    knownGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool readsFillToTheEnd(const std::optional<FolderId>& id, int fd) {
    return fileSystemTraits(id, fd).fillsEachRead;
}

bool listingNumbersFolders(const std::optional<FolderId>& id, int fd) {
    return fileSystemTraits(id, fd).numbersFolders;
}

bool onVirtualFileSystem(const std::optional<FolderId>& id, int fd) {
    return fileSystemTraits(id, fd).isVirtual;
}

bool isFolderAt(int dirFd, const char* name) {
    // An entry's type never changes, so what the name's look-up just brought in will do: on a share
    // that answers each request over the network this saves a second round trip per entry.
    struct statx sx {};
    return statx(dirFd, name, AT_STATX_DONT_SYNC, STATX_TYPE, &sx) == 0 && (sx.stx_mask & STATX_TYPE) &&
           S_ISDIR(sx.stx_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::optional<FileAttributes> attributesAt(int dirFd, const char* name, bool* folder,
                                           std::optional<FolderId>* id) {
    return statxAt(dirFd, name, folder, id);
}

std::optional<FileAttributes> attributes(const std::string& path) {
    return statxAt(AT_FDCWD, path.c_str(), nullptr);
}

} // namespace darvick
