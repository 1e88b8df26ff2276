// darvick-cli: the search list, the expansion grid and the spreadsheet without the window.

#include "cli/commands.h"

#include "darvick_version.h"

#include <clocale>
#include <cstdio>
#include <string_view>
#include <sys/resource.h>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A deep tree holds one folder descriptor per level.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }

    CLI::App app{"Darvick: lists a folder tree and hands it to a spreadsheet", "darvick-cli"};
    app.set_version_flag("--version", std::string("darvick-cli ") + DARVICK_VERSION);
    app.require_subcommand(1);
    std::function<void()> run;
    // The first word is the command (the application itself takes no option with a value); a line
    // without a known one gets every command's options, for the help and the error it needs.
    std::string_view chosen;
    for (int i = 1; i < argc && chosen.empty(); ++i)
        if (argv[i][0] != '-')
            chosen = argv[i];
    const bool known = chosen == "list" || chosen == "grid" || chosen == "sheet";
    darvick::cli::addListCommand(app, run, !known || chosen == "list");
    darvick::cli::addGridCommand(app, run, !known || chosen == "grid");
    darvick::cli::addSheetCommand(app, run, !known || chosen == "sheet");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    try {
        if (run)
            run();
    } catch (const darvick::cli::QuietExit& e) {
        return e.status;
    } catch (const darvick::cli::Failure& e) {
        std::fprintf(stderr, "darvick-cli: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "darvick-cli: %s\n", e.what());
        return 1;
    }
    return 0;
}
