#pragma once
// Runs darvick-cli (its path comes from the DARVICK_CLI definition) as a user would, capturing what it
// prints and its exit status.

#include "support/temp_tree.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace darvick::test {

struct CliRun {
    int status;
    std::string out, err;
};

inline CliRun runCli(const std::string& args) {
    TempTree io;
    std::string cmd = std::string(DARVICK_CLI) + " " + args + " >" + io.path("out") + " 2>" + io.path("err");
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, readFile(io.path("out")), readFile(io.path("err"))};
}

// Single-quoted for the shell.
inline std::string shellQuoted(const std::string& s) {
    return "'" + s + "'";
}

} // namespace darvick::test
