/*
 * Implements saves that replace a file whole or, where a rename would lose something, fill it in
 * place. FileReplacement::begin follows links, records the target's owner and mode, and then
 * chooses a path. Usually it makes a staging file beside the target that commit() syncs, gives the
 * old owner and mode and renames over it. When the target has several links, or the folder refuses
 * a new file, or the owner or mode can't be set, it opens the target itself and stages in a
 * temporary folder; commit() then copies the content in with copyContentOver. OutputFile buffers
 * bytes and writes them to a device directly, to an attached descriptor, or to the staging
 * descriptor. A save runs open or begin, then writes, then commit or abandon; the destructors
 * abandon.
 */
#include "platform/output_file.h"

#include "platform/path_rules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick {

namespace {

// The umask can only be read by setting it, so it is set to 0 and put back at once. With a umask
// of 022 this gives 0666 & ~022 = 0644, the mode an ordinary new file would get.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes at an explicit offset, so the descriptor's own position plays no part. Short writes loop
// and EINTR retries. A write of zero bytes is turned into EIO so that the caller's errno names a
// real error.
bool writeAll(int fd, const char* p, std::size_t left, off_t at) {
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Reads source in 64 KiB chunks from offset 0 and writes each chunk at the same offset of target.
// Nothing is cut until the whole content is written.
int copyContentOver(int source, int target, bool* readFailed) {
    if (readFailed)
        *readFailed = false;
    char buf[1 << 16];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(source, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (readFailed)
                *readFailed = true;
            return errno;
        }
        if (n == 0)
            break;
        if (!writeAll(target, buf, static_cast<std::size_t>(n), at))
            return errno;
        at += n;
    }
    // Removes the old tail when the new content is shorter: old 10 000 bytes and new 6 000 leave
    // bytes from 6 000 on cut away.
    if (::ftruncate(target, at) != 0)
        return errno;
    // A file system that can't sync (EINVAL) keeps nothing back to wait for.
    if (::fsync(target) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

FileReplacement::~FileReplacement() {
    abandon();
}

// Keeps only the first error, so a later close after a failed write does not hide its cause. It
// returns false so that callers can return it directly.
bool FileReplacement::fail(const char* what, int err) {
    if (error_.empty())
        error_ = std::string(what) + " " + target_ + ": " + std::strerror(err);
    return false;
}

// Dropping any earlier unfinished save first means each begin starts with no descriptors and no
// staging file.
bool FileReplacement::begin(const std::string& target) {
    abandon();
    error_.clear();
    target_ = target;
    // Replace what a link points to, not the link itself.
    if (char* real = realpath(target.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    struct stat st {};
    exists_ = stat(target_.c_str(), &st) == 0;
    if (exists_ && S_ISDIR(st.st_mode))
        return fail("cannot replace", EISDIR);
    if (exists_) {
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        // 07777 keeps the set-id and sticky bits along with the permissions.
        mode_ = st.st_mode & 07777;
    }
    // A rename would cut a second link off the new content.
    if (exists_ && st.st_nlink > 1)
        return stageInPlace();

    // "/home/a/x.txt" gives "/home/a/.x.txt.XXXXXX". The staging file sits in the target's folder,
    // so the rename stays on one file system. A bare "x.txt" has no folder part and is staged in
    // the working folder.
    stagingPath_ = std::string(paths::folderPart(target_)) + "." +
                   std::string(paths::lastComponent(target_)) + ".XXXXXX";
    // mkostemp replaces the X characters inside the string, which is why it gets data() and
    // stagingPath_ then holds the real name.
    staging_ = mkostemp(stagingPath_.data(), O_CLOEXEC);
    if (staging_ < 0) {
        int err = errno;
        stagingPath_.clear();
        // A folder the user may not write can still hold a file they may.
        return exists_ ? stageInPlace() : fail("cannot create", err);
    }
    struct stat own {};
    fstat(staging_, &own);
    // The inode is recorded so that commit() can tell whether a writer put a different file under
    // this name.
    stagingIno_ = own.st_ino;
    bool kept = true;
    if (!exists_) {
        // mkostemp creates the file readable only by its owner, so a new file is given the mode it
        // would get from an ordinary create.
        kept = fchmod(staging_, newFileMode()) == 0;
    } else {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        if (own.st_uid != uid_ || own.st_gid != gid_)
            kept = fchown(staging_, uid_, gid_) == 0;
        // The mode is not set when the change of owner failed.
        kept = kept && fchmod(staging_, mode_) == 0;
    }
    if (!kept) {
        ::close(staging_);
        staging_ = -1;
        unlink(stagingPath_.c_str());
        stagingPath_.clear();
        // Any failure to make the staging file look like the target falls back to writing in
        // place, when there is a target.
        return exists_ ? stageInPlace() : fail("cannot create", errno);
    }
    return true;
}

bool FileReplacement::stageInPlace() {
    // Opened without truncation: the old content stays until copyIntoTarget writes the new content
    // over it.
    targetFd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (targetFd_ < 0)
        return fail("cannot open", errno);
    // The content is made in full before the file is touched: a writer that fails half way leaves it.
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path. Only this file's content is copied later,
    // so its own mode does not matter.
    stagingPath_ = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/darvick-save-XXXXXX";
    staging_ = mkostemp(stagingPath_.data(), O_CLOEXEC);
    if (staging_ < 0) {
        int err = errno;
        stagingPath_.clear();
        ::close(targetFd_);
        targetFd_ = -1;
        return fail("cannot create a temporary file for", err);
    }
    return true;
}

bool FileReplacement::copyIntoTarget() {
    // By name: a writer may have replaced the staging file it was given.
    int source = ::open(stagingPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return fail("cannot read the saved content of", errno);
    bool readFailed = false;
    const int err = copyContentOver(source, targetFd_, &readFailed);
    ::close(source);
    // readFailed chooses whether the message blames the staging file or the target.
    bool ok = err == 0 || fail(readFailed ? "cannot read the saved content of" : "cannot write", err);
    // Closing the target can still report a write error; it is recorded only when nothing failed
    // before.
    if (::close(targetFd_) != 0 && ok)
        ok = fail("cannot write", errno);
    targetFd_ = -1;
    return ok;
}

bool FileReplacement::commit() {
    // An empty staging path means begin failed, or the save was already committed or abandoned.
    // EBADF is reported only when no earlier error explains why.
    if (stagingPath_.empty())
        return error_.empty() ? fail("cannot write", EBADF) : false;
    bool ok = error_.empty();
    if (staging_ >= 0) {
        // Syncing before the rename means the name never points at content that is not yet on
        // disk.
        if (ok && fsync(staging_) != 0 && errno != EINVAL)
            ok = fail("cannot write", errno);
        if (::close(staging_) != 0 && ok)
            ok = fail("cannot write", errno);
        staging_ = -1;
    }
    if (ok && inPlace()) {
        ok = copyIntoTarget();
    } else if (ok) {
        // A writer that replaced the staging file by name (the office does) lost what it was given.
        struct stat st {};
        // A different inode means a writer renamed its own file over the staging name. That file
        // still has the writer's owner and mode, so the target's are applied again.
        if (stat(stagingPath_.c_str(), &st) == 0 && st.st_ino != stagingIno_) {
            if (!exists_) {
                chmod(stagingPath_.c_str(), newFileMode());
            } else {
                if ((st.st_uid != uid_ || st.st_gid != gid_) && chown(stagingPath_.c_str(), uid_, gid_) != 0)
                    ok = fail("cannot replace", errno);
                if (ok && chmod(stagingPath_.c_str(), mode_) != 0)
                    ok = fail("cannot replace", errno);
            }
        }
        // The rename replaces the target in one step; if it fails, the old file is left as it was.
        if (ok && rename(stagingPath_.c_str(), target_.c_str()) != 0)
            ok = fail("cannot replace", errno);
    }
    // After a successful rename the staging name is the target, so it is removed only after a
    // failure or a copy in place.
    if (!ok || inPlace())
        unlink(stagingPath_.c_str());
    if (targetFd_ >= 0) {
        ::close(targetFd_);
        targetFd_ = -1;
    }
    // Clearing the path makes a second commit fail with EBADF and makes abandon leave the target
    // alone.
    stagingPath_.clear();
    return ok;
}

// Each field is reset after it is released, so calling this again, and the destructor after
// commit, do nothing more.
void FileReplacement::abandon() {
    if (staging_ >= 0)
        ::close(staging_);
    staging_ = -1;
    if (targetFd_ >= 0)
        ::close(targetFd_);
    targetFd_ = -1;
    if (!stagingPath_.empty())
        unlink(stagingPath_.c_str());
    stagingPath_.clear();
}

OutputFile::~OutputFile() {
    abandon();
}

void OutputFile::fail(const char* what, int err) {
    if (error_.empty())
        error_ =
            std::string(what) + " " + (target_.empty() ? "(stdout)" : target_) + ": " + std::strerror(err);
}

bool OutputFile::open(const std::string& target) {
    abandon();
    error_.clear();
    target_ = target;
    struct stat st {};
    // stat follows links. A directory still goes to begin, which refuses it with EISDIR, and a
    // missing file goes there to be created.
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device or a pipe is written in place: there is nothing to replace.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            fail("cannot open", errno);
            return false;
        }
        direct_ = true;
        buffer_.reserve(kFlushBytes + 4096);
        return true;
    }
    if (!replacement_.begin(target)) {
        error_ = replacement_.error();
        return false;
    }
    // The descriptor belongs to replacement_: OutputFile writes to it but never closes it.
    fd_ = replacement_.stagingFd();
    buffer_.reserve(kFlushBytes + 4096);
    return true;
}

// direct_ stays false, so neither commit nor abandon closes an attached descriptor.
void OutputFile::attach(int fd) {
    abandon();
    error_.clear();
    fd_ = fd;
    buffer_.reserve(kFlushBytes + 4096);
}

void OutputFile::write(std::string_view bytes) {
    buffer_.append(bytes);
    flushIfFull();
}

void OutputFile::flush() {
    const char* p = buffer_.data();
    size_t left = buffer_.size();
    // Once an error is recorded, later data is dropped without writing, while the buffer is still
    // emptied so it cannot grow without bound.
    while (left > 0 && fd_ >= 0 && error_.empty()) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    buffer_.clear();
}

bool OutputFile::commit() {
    flush();
    if (direct_) {
        if (close(fd_) != 0 && error_.empty())
            fail("cannot write", errno);
        fd_ = -1;
        direct_ = false;
        return error_.empty();
    }
    // Only an attached output, or one whose open failed, has no staging path.
    if (replacement_.stagingPath().empty())
        return error_.empty(); // attached
    // replacement_ closes the staging descriptor, so fd_ must no longer name it.
    fd_ = -1;
    if (!error_.empty()) {
        // A failed write drops the staging file, and the target is left untouched.
        replacement_.abandon();
        return false;
    }
    if (!replacement_.commit()) {
        error_ = replacement_.error();
        return false;
    }
    return true;
}

void OutputFile::abandon() {
    if (direct_ && fd_ >= 0)
        close(fd_);
    direct_ = false;
    fd_ = -1;
    replacement_.abandon();
    buffer_.clear();
}

// stat follows links, and a directory counts as special too.
bool isSpecialFile(const std::string& target) {
    struct stat st {};
    return stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace darvick
