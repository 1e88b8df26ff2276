/*
 * Gives a book a staging file and puts it in place. open picks one of three ways: a nameless file
 * in the target's folder, a named hidden file that a signal handler removes, or a copy in TMPDIR
 * that commit writes over the target. commit syncs the staging file, puts it in place the way open
 * picked, syncs the folder when a name was added, and closes it. The destructor closes whatever is
 * still open and removes a named file that was never renamed.
 */
#include "transfer/excel/book_file.h"

#include "platform/output_file.h"
#include "platform/path_rules.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick::transfer::excel {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The umask can only be read by setting it, so it is put straight back; a mask of 022 gives 0644.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The one named staging file a stopping signal removes before it goes on as it would have.
char namedPath[4096];
// Set only after the path is fully copied, so the handler never reads half a path.
volatile std::sig_atomic_t namedSet = 0;
struct sigaction previousActions[std::size(kStopSignals)];

// After removing the file, the previous action comes back and the signal is raised again, so it
// ends or is handled as it would have been.
void removeNamedOnSignal(int signal) {
    if (namedSet)
        ::unlink(namedPath);
    namedSet = 0;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        if (kStopSignals[i] == signal)
            ::sigaction(signal, &previousActions[i], nullptr);
    ::raise(signal);
}

void guardNamed(const std::string& path) {
    // A path too long for the buffer is left without a handler.
    if (path.size() >= sizeof namedPath)
        return;
    std::memcpy(namedPath, path.c_str(), path.size() + 1);
    namedSet = 1;
    struct sigaction action {};
    action.sa_handler = removeNamedOnSignal;
    sigemptyset(&action.sa_mask);
    // previousActions keeps the old actions in the order of kStopSignals, which the handler and
    // unguardNamed depend on.
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &previousActions[i]);
}

void unguardNamed() {
    if (!namedSet)
        return;
    namedSet = 0;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
}

// Stopping signals held back while a finished book briefly has a second name.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kStopSignals)
            sigaddset(&set, s);
        // This only blocks the signals in the calling thread; the destructor restores the old
        // mask.
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

// A hidden name with the process id, a random number and a counter; the caller retries when it is
// taken.
std::string uniqueName(const std::string& folder, const std::string& base) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(rd()) + "-" +
           std::to_string(counter++);
}

int unnamedIn(const std::string& folder, mode_t mode) {
    // With O_TMPFILE the path names the folder; the file gets no name until commitUnnamed links it
    // through /proc/self/fd.
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

} // namespace

int unnamedScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path.
    const std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
    int fd = unnamedIn(dir, 0600);
    if (fd >= 0)
        return fd;
    std::string name = dir + "/darvick-book-XXXXXX";
    // The fallback name is removed at once, so both ways return a file without a name.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

BookFile::~BookFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (targetFd_ >= 0)
        ::close(targetFd_);
    dropNamed();
}

// Only the first error is kept, and it always returns false, so callers can return fail(errno).
bool BookFile::fail(int err) {
    if (error_.empty())
        error_ = target_ + ": " + std::strerror(err);
    return false;
}

void BookFile::dropNamed() {
    if (named_.empty())
        return;
    ::unlink(named_.c_str());
    named_.clear();
    unguardNamed();
}

bool BookFile::open(const std::string& target) {
    target_ = target;
    std::string real = target;
    // Replace what a link points to, not the link itself.
    if (char* r = ::realpath(target.c_str(), nullptr)) {
        real = r;
        std::free(r);
    }
    folder_ = std::string(paths::folderPart(real));
    if (folder_.empty())
        folder_ = ".";
    struct stat st {};
    exists_ = ::stat(real.c_str(), &st) == 0;
    if (exists_ && S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (exists_) {
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        mode_ = st.st_mode & 07777;
    }
    const std::string base(paths::lastComponent(real));
    real_ = real;
    // A rename would cut a second link off the new content.
    if (exists_ && st.st_nlink > 1)
        return openInPlace();
    // Nameless files are tried only when /proc/self/fd is usable, because commitUnnamed links
    // through it.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = unnamedIn(folder_, exists_ ? 0600 : newFileMode());
        if (fd_ >= 0) {
            unnamed_ = true;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // A folder the user may not write can still hold a file they may.
            const int err = errno;
            return exists_ && (err == EACCES || err == EPERM || err == EROFS) ? openInPlace() : fail(err);
        }
    }
    if (fd_ < 0) {
        std::string name = folder_ + "/." + base + ".XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) {
            const int err = errno;
            return exists_ && (err == EACCES || err == EPERM || err == EROFS) ? openInPlace() : fail(err);
        }
        named_ = name;
        guardNamed(named_);
        // mkostemp creates mode 0600; a new book gets the mode the umask allows instead.
        if (!exists_ && ::fchmod(fd_, newFileMode()) != 0)
            return fail(errno);
    }
    if (exists_) {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        struct stat own {};
        ::fstat(fd_, &own);
        // If the owner cannot be copied, the book is written in place so the target keeps its
        // owner.
        if ((own.st_uid != uid_ || own.st_gid != gid_) && ::fchown(fd_, uid_, gid_) != 0)
            return openInPlace();
        if (::fchmod(fd_, mode_) != 0)
            return fail(errno);
    }
    return true;
}

bool BookFile::openInPlace() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    dropNamed();
    unnamed_ = false;
    // Opened without truncating; commit replaces the content with copyContentOver.
    targetFd_ = ::open(real_.c_str(), O_WRONLY | O_CLOEXEC);
    if (targetFd_ < 0)
        return fail(errno);
    // The content is made in full before the file is touched: a writer that fails half way leaves it.
    fd_ = unnamedScratchFile();
    if (fd_ < 0)
        return fail(errno);
    return true;
}

bool BookFile::commit() {
    if (fd_ < 0)
        return fail(EBADF);
    // EINVAL means the file cannot be synced at all, and is let through.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return fail(errno);
    bool ok = true;
    if (targetFd_ >= 0) {
        ok = commitInPlace();
    } else if (unnamed_) {
        ok = commitUnnamed();
    } else {
        if (::rename(named_.c_str(), real_.c_str()) != 0)
            return fail(errno);
        named_.clear();
        unguardNamed();
    }
    if (!ok)
        return false;
    // Writing in place adds no name, so only the other two ways sync the folder.
    if (targetFd_ < 0) {
        // The new name is only lasting once the folder is synced as well.
        const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
            const int err = errno;
            ::close(dir);
            if (!synced)
                return fail(err);
        }
    }
    // fd_ is cleared before closing, so the destructor never closes it a second time, even when
    // close fails.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    return true;
}

bool BookFile::commitUnnamed() {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    if (!exists_) {
        // EEXIST means a file took the name after open, so the book replaces it below instead.
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, real_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return fail(errno);
    }
    // Signals are held while the hidden extra name exists, so a stop cannot leave it behind.
    SignalsHeld held;
    // Up to 100 names are tried; the rename then swaps the book in for the target in one step.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = uniqueName(folder_, std::string(paths::lastComponent(real_)));
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        if (::rename(name.c_str(), real_.c_str()) != 0) {
            const int err = errno;
            ::unlink(name.c_str());
            return fail(err);
        }
        return true;
    }
    return fail(EEXIST);
}

bool BookFile::commitInPlace() {
    if (const int err = copyContentOver(fd_, targetFd_); err != 0)
        return fail(err);
    const int fd = targetFd_;
    targetFd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    return true;
}

} // namespace darvick::transfer::excel
