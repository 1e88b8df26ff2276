#include "cli/commands.h"

#include "explore/list_export.h"

#include <cstdio>
#include <unistd.h>

namespace darvick::cli {

void addListCommand(CLI::App& app, std::function<void()>& run) {
    struct Options {
        WalkOptions walk;
        bool withDates = false;
        bool null = false;
        std::string output;
    };
    auto opts = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("list", "the search list, one path a line");
    addWalkOptions(*cmd, opts->walk);
    cmd->add_flag("--with-dates", opts->withDates, "append \" -- \" and the modification date-time");
    cmd->add_option("-o,--output", opts->output,
                    "write the list file (UTF-8 with BOM, CR LF) instead of stdout");
    cmd->add_flag("-0,--null", opts->null,
                  "end each path with a NUL byte instead of a line end (no BOM with -o either)");
    cmd->callback([&run, opts] {
        run = [opts] {
            SearchConditions c = conditionsFrom(opts->walk, opts->withDates);
            SearchResult r = runWalk(c, opts->walk);
            std::size_t undated = 0;
            if (opts->null) {
                OutputFile out;
                if (opts->output.empty())
                    out.attach(STDOUT_FILENO);
                else if (!out.open(opts->output))
                    throw Failure(out.error());
                if (!writeSearchList(out, r, opts->withDates, LineFormat::Null, &undated))
                    throw Failure(out.error());
            } else if (opts->output.empty()) {
                OutputFile out;
                out.attach(STDOUT_FILENO);
                if (!writeSearchList(out, r, opts->withDates, LineFormat::Stream, &undated))
                    throw Failure(out.error());
            } else if (std::string err = saveSearchList(opts->output, r, opts->withDates, &undated);
                       !err.empty()) {
                throw Failure(err);
            }
            if (undated > 0)
                std::fprintf(stderr, "darvick-cli: %s\n", undatedEntriesText(undated).c_str());
        };
    });
}

} // namespace darvick::cli
