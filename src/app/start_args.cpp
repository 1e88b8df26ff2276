/*
 * Turns the first command-line argument into a help request or a forced theme.
 */
#include "app/start_args.h"

#include "settings/ini_file.h"

#include <string>

namespace darvick::app {

StartArgument parseStartArgument(std::string_view first) {
    StartArgument a;
    std::string lower(first);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Any occurrence counts, so "--HELP" also asks for help, and help wins before any number is
    // looked at.
    if (lower.find("help") != std::string::npos) {
        a.help = true;
        return a;
    }
    if (auto n = parseProfileInt(first))
        a.theme = *n >= 0 && *n <= 3 ? static_cast<int>(*n) : 0;
    return a;
}

} // namespace darvick::app
