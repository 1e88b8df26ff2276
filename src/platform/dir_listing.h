#pragma once
// Folder listing relative to an open folder, sorted the way every run and every file system agrees on:
// ASCII letters folded to upper case first, then the raw bytes.

#include "platform/date_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick {

enum class EntryKind : unsigned char { File, Folder, Link, Unknown };

// One folder's names, kept in a single buffer that is reused for the next folder read into it. Reading
// uses a per-thread scratch buffer, so listings may be read on several threads at once.
class DirListing {
public:
    struct Entry {
        std::uint64_t ino; // as the listing gives it
        std::uint32_t offset;
        std::uint16_t length; // names are never longer than a listing record
        EntryKind kind;
    };

    // Reads every entry of the open folder dirFd (without "." and ".."), sorted. The descriptor stays
    // open and owned by the caller. False with errno set when the folder can't be read. With
    // fillsEachRead (see readsFillToTheEnd), a read that leaves room for another entry is the last one,
    // which saves the request that would only say so.
    bool read(int dirFd, bool fillsEachRead = false);

    std::size_t size() const { return entries_.size(); }
    std::string_view name(std::size_t i) const {
        return {names_.data() + entries_[i].offset, entries_[i].length};
    }
    // The same name as a C string (each name is kept with its terminating zero).
    const char* cname(std::size_t i) const { return names_.data() + entries_[i].offset; }
    EntryKind kind(std::size_t i) const { return entries_[i].kind; }
    std::uint64_t ino(std::size_t i) const { return entries_[i].ino; }

private:
    std::string names_;
    std::vector<Entry> entries_;
};

// Orders two names as a listing does.
bool listingLess(std::string_view a, std::string_view b);

// Opens a folder for listing; -1 with errno on failure. Follows a link to a folder.
int openFolder(const std::string& path);
int openFolderAt(int dirFd, const char* name);
// The same for a folder named in dirFd's own listing, refused (-1) when reaching it would cross into
// another mount or through a link, or when the kernel cannot tell: the caller then opens it plainly.
int openFolderInMount(int dirFd, const char* name);
void closeFd(int fd);

struct FolderId {
    std::uint64_t dev = 0, ino = 0;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};
std::optional<FolderId> folderId(int fd);

// Whether listings of the file system of folder id (open as fd) fill each read as far as its buffer
// allows: local file systems whose reading code is known to, not network or user-space ones, where a
// short read may come before the end. Asked once per file system; false for a folder of unknown id.
bool readsFillToTheEnd(const std::optional<FolderId>& id, int fd);

// Forgets what was learnt of each device's file system: a walk starts with this, as a device number
// may stand for another file system once the first is unmounted.
void forgetFileSystems();

// Whether the listings of folder id's file system give each sub-folder's own inode number, so that a
// sub-folder reached without crossing a mount is known as (id's device, that number) without asking.
bool listingNumbersFolders(const std::optional<FolderId>& id, int fd);

// Whether folder id (open as fd) lies on a file system that shows the kernel's own state rather than
// stored files (proc, sysfs, devtmpfs, cgroup, debugfs, tracefs and the like): its links lead all over
// the tree and some of its folders never end, so a walk lists it but does not enter it. Asked once per
// file system; false for a folder of unknown id.
bool onVirtualFileSystem(const std::optional<FolderId>& id, int fd);

// True when name inside dirFd is a folder (a link is followed).
bool isFolderAt(int dirFd, const char* name);
bool isFolder(const std::string& path);
bool exists(const std::string& path);

struct FileAttributes {
    std::uint64_t size = 0;
    FileTime created;  // birth time where the file system keeps one, else the change time
    bool born = false; // created is a birth time the file system keeps
    FileTime modified;
    FileTime accessed;
};

// Attributes of name inside dirFd (a link is followed); nullopt when they can't be read. With folder
// given, the same request also tells whether name is a folder (false when nothing could be read), and
// with id, what folderId tells of it once opened (left empty when not known).
std::optional<FileAttributes> attributesAt(int dirFd, const char* name, bool* folder = nullptr,
                                           std::optional<FolderId>* id = nullptr);
std::optional<FileAttributes> attributes(const std::string& path);

// The walk holds one open folder per level of depth: lifts the soft limit on open descriptors to the
// hard one, so that a deep tree is not cut off at the often small default. Cheap to call again.
void raiseOpenFolderLimit();

} // namespace darvick
