/*
 * Whole-file reading and a check on write targets, built on POSIX calls and shared by the settings
 * and list files.
 */
#include "settings/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick {

bool readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok)
        ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok)
        text.clear();
    return ok;
}

bool regularOrMissing(const std::string& path) {
    struct stat st {};
    // A stat failure other than a missing path, such as permission denied, counts as unusable.
    return stat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

} // namespace darvick
