#pragma once
// Where a book is written before it takes the place of its name: a file without a name beside the target
// (so that nothing is left behind when the program is stopped), given the target's name only once it is
// complete and synced. An older book of that name stays as it was until then. A target with a second
// hard link, or in a folder the user may not write, is filled in place from an unnamed copy instead, and
// a file system without unnamed files gets a named one that a stopping signal removes.

#include <string>
#include <sys/types.h>

namespace darvick::transfer::excel {

// A file in TMPDIR (else /tmp) that has no name from the start; -1 when none can be made.
int unnamedScratchFile();

class BookFile {
public:
    BookFile() = default;
    ~BookFile(); // an uncommitted book is dropped
    BookFile(const BookFile&) = delete;
    BookFile& operator=(const BookFile&) = delete;

    // False with error() when nothing can be written for target.
    bool open(const std::string& target);
    int fd() const { return fd_; }
    // Syncs the book and puts it in place. False with error() on any failure.
    bool commit();
    const std::string& error() const { return error_; }

private:
    bool fail(int err);
    bool openInPlace();
    bool commitUnnamed();
    bool commitInPlace();
    void dropNamed();

    std::string target_, real_, folder_, named_, error_;
    int fd_ = -1, targetFd_ = -1;
    bool exists_ = false, unnamed_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    mode_t mode_ = 0;
};

} // namespace darvick::transfer::excel
