/*
 * Copies a regular file into a target that this call creates, and creates a folder together with
 * its missing parents. copyFileNoOverwrite opens the source, rejects anything that is not a
 * regular file, creates the target with O_EXCL, and then lets copyContent move the bytes:
 * copy_file_range in the kernel, or a read and write loop through a 64 KiB buffer when that is
 * refused at the start. Fd closes each descriptor on every return path. createFolders recurses to
 * the parent first and then makes the folder itself.
 */
#include "fileops/copy_file.h"

#include "platform/path_rules.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick::fileops {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a full disk on some file systems) is seen.
    bool close() {
        int fd = fd_;
        // fd_ is cleared before the close so that the destructor does not close the same
        // descriptor a second time.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        // write may accept fewer bytes than asked; the loop advances past what was written and
        // retries the rest, and EINTR retries the same chunk.
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool copyByReading(int in, int out) {
    char buf[1 << 16];
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return true;
        if (!writeAll(out, buf, static_cast<size_t>(r)))
            return false;
    }
}

bool copyContent(int in, int out) {
    bool first = true;
    for (;;) {
        // With null offsets both files' own offsets are used and advanced; each call moves at most
        // 1 GiB, and 0 means the end of the source.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0) {
            first = false;
            continue;
        }
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        // Kernels and file systems that can't do it in place: copy through a buffer, from where
        // the in-kernel copy stopped (both offsets have moved on together).
        if (first &&
            (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == EPERM))
            return copyByReading(in, out);
        // Once any bytes have gone through, or for any other error, the copy fails with errno as
        // the call left it.
        return false;
    }
}

} // namespace

bool copyFileNoOverwrite(const std::string& source, const std::string& target) {
    // O_NONBLOCK keeps the open from waiting for a writer when the source is a FIFO; the S_ISREG
    // test below then rejects it.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // Mode 0600 while content is written; the source's permission bits are applied by fchmod only
    // after the copy succeeds.
    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return false;
    bool ok = copyContent(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 07777) == 0;
    // errno is saved now because the close and unlink below can overwrite it.
    int error = ok ? 0 : errno;
    // A failing close counts only when every earlier step succeeded, so the first error is the one
    // reported.
    if (!out.close() && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // Only what this call created is removed: the target did not exist before (O_EXCL).
        ::unlink(target.c_str());
        errno = error;
    }
    return ok;
}

bool createFolders(const std::string& folder) {
    std::string path = paths::withoutTrailingSeparator(folder);
    if (path.empty())
        return false;
    struct stat st {};
    // An existing path ends the recursion: true only when it is a folder, so a file in the way
    // fails.
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = paths::parentField(path);
    // The parent != path test ends the recursion when parentField gives back the same path.
    if (!parent.empty() && parent != path && !createFolders(parent))
        return false;
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // EEXIST with a folder now in place counts as success, for example when another process made
    // it between the stat and the mkdir.
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace darvick::fileops
