#pragma once
// Permission faults in tests that run as root: root reads and writes anywhere, so the code under test
// runs in a child process that has given its rights away first.

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace darvick::test {

// Runs fn in a child process (as nobody when the tests run as root) and returns what fn returned, or a
// text naming what went wrong with the child.
inline std::string asUnprivilegedChild(const std::function<std::string()>& fn) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        const std::string out = fn();
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended with status " + std::to_string(status);
    return got;
}

} // namespace darvick::test
