#include "platform/dir_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

std::optional<FileAttributes> statxAt(int dirFd, const char* name, bool* folder) {
    struct statx sx {};
    if (folder)
        *folder = false;
    if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_CTIME | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    if (folder)
        *folder = (sx.stx_mask & STATX_TYPE) && S_ISDIR(sx.stx_mode);
    FileAttributes a;
    a.size = sx.stx_size;
    a.modified = fromTs(sx.stx_mtime);
    a.accessed = fromTs(sx.stx_atime);
    a.created = (sx.stx_mask & STATX_BTIME) ? fromTs(sx.stx_btime) : fromTs(sx.stx_ctime);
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
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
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
        for (ssize_t pos = 0; pos < n;) {
            auto* d = reinterpret_cast<dirent64*>(buffer.data() + pos);
            pos += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            size_t len = std::strlen(name);
            entries_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(len),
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

void closeFd(int fd) {
    if (fd >= 0)
        close(fd);
}

std::optional<FolderId> folderId(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool readsFillToTheEnd(const std::optional<FolderId>& id, int fd) {
    if (!id)
        return false;
    // A walk stays on one or two file systems: the last answer is kept per thread, the rest shared.
    thread_local std::optional<std::pair<std::uint64_t, bool>> last;
    if (last && last->first == id->dev)
        return last->second;
    static std::mutex mutex;
    static std::vector<std::pair<std::uint64_t, bool>> known;
    bool fills = false;
    {
        std::lock_guard lock(mutex);
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == id->dev; });
        if (it != known.end()) {
            fills = it->second;
        } else {
            struct statfs fs {};
            if (fstatfs(fd, &fs) == 0)
                fills = fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC;
            known.emplace_back(id->dev, fills);
        }
    }
    last.emplace(id->dev, fills);
    return fills;
}

bool isFolderAt(int dirFd, const char* name) {
    struct stat st {};
    return fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::optional<FileAttributes> attributesAt(int dirFd, const char* name, bool* folder) {
    return statxAt(dirFd, name, folder);
}

std::optional<FileAttributes> attributes(const std::string& path) {
    return statxAt(AT_FDCWD, path.c_str(), nullptr);
}

} // namespace darvick
