#include "platform/output_file.h"

#include "platform/path_rules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick {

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
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written in place: there is nothing to replace atomically.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            fail("cannot open", errno);
            return false;
        }
        owned_ = false;
        direct_ = true;
        buffer_.reserve(kFlushBytes + 4096);
        return true;
    }
    // Replace what a link points to, not the link itself.
    if (char* real = realpath(target.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    std::string folder(paths::folderPart(target_));
    temp_ = folder + "." + std::string(paths::lastComponent(target_)) + ".XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail("cannot create", errno);
        temp_.clear();
        return false;
    }
    // mkstemp makes the file private; a saved list gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    owned_ = true;
    buffer_.reserve(kFlushBytes + 4096);
    return true;
}

void OutputFile::attach(int fd) {
    abandon();
    error_.clear();
    fd_ = fd;
    owned_ = false;
    buffer_.reserve(kFlushBytes + 4096);
}

void OutputFile::write(std::string_view bytes) {
    buffer_.append(bytes);
    flushIfFull();
}

void OutputFile::flush() {
    const char* p = buffer_.data();
    size_t left = buffer_.size();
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
    if (!owned_)
        return error_.empty();
    if (error_.empty() && fsync(fd_) != 0 && errno != EINVAL)
        fail("cannot write", errno);
    if (close(fd_) != 0 && error_.empty())
        fail("cannot write", errno);
    fd_ = -1;
    if (error_.empty() && rename(temp_.c_str(), target_.c_str()) != 0)
        fail("cannot replace", errno);
    if (!error_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
        owned_ = false;
        return false;
    }
    temp_.clear();
    owned_ = false;
    return true;
}

void OutputFile::abandon() {
    if (direct_ && fd_ >= 0)
        close(fd_);
    direct_ = false;
    if (owned_) {
        if (fd_ >= 0)
            close(fd_);
        unlink(temp_.c_str());
    }
    fd_ = -1;
    owned_ = false;
    temp_.clear();
    buffer_.clear();
}

bool isSpecialFile(const std::string& target) {
    struct stat st {};
    return stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace darvick
