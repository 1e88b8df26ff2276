#pragma once
// What a shell command prints on standard output, read through a pipe, with its wait status.

#include <cstdio>
#include <string>

namespace darvick::test {

struct CommandOutput {
    int status = -1; // as pclose gives it; -1 when the command could not be started
    std::string text;
};

inline CommandOutput commandOutput(const std::string& cmd) {
    CommandOutput r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        r.text.append(buf, n);
    r.status = pclose(p);
    return r;
}

} // namespace darvick::test
