/*
 * Registers the grid command, which walks the tree, expands the list into a grid and writes it as
 * CSV to stdout or to a file. The options live in a shared_ptr held by both the callback and the
 * run closure: CLI11 fills them while parsing, and run executes after the parser has returned.
 * Without options, only the command's name is registered. The run takes the saved layout unless
 * --layout was given, times the walk, the expansion and the writing, and reports undated entries
 * and timings on stderr.
 */
#include "cli/commands.h"

#include "grid/grid_export.h"
#include "platform/path_rules.h"
#include "transfer/grid_table.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace darvick::cli {
namespace {

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

void addGridCommand(CLI::App& app, std::function<void()>& run, bool withOptions) {
    struct Options {
        WalkOptions walk;
        ExMode layout = ExMode::AllData;
        std::string links = "abs";
        bool withDates = false;
        bool timings = false;
        std::string columns;
        std::string output;
    };
    auto opts = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("grid", "the expansion grid as CSV (the grid export format)");
    // Only the named command gets options and a callback, so run is never set by the others.
    if (!withOptions)
        return;
    addWalkOptions(*cmd, opts->walk);
    addLayoutOption(*cmd, opts->layout);
    cmd->add_option("--links", opts->links,
                    "hyperlink targets, absolute or relative to the root's folder (kept for the sheet; "
                    "the CSV has no link column)")
        ->check(CLI::IsMember({"abs", "rel"}));
    cmd->add_flag("--with-dates", opts->withDates, "add the \"更新日時\" column (modification date-time)");
    cmd->add_option("--columns", opts->columns,
                    "extra columns after the levels, in this order: any of size,modified,type,files")
        ->check([](const std::string& v) {
            return transfer::parseExtraColumns(v) ? std::string()
                                                  : "a comma list of size, modified, type, files is expected";
        });
    cmd->add_flag("--timings", opts->timings, "print the seconds of the walk, the expansion and the writing");
    cmd->add_option("-o,--output", opts->output,
                    "write the CSV file (UTF-8 with BOM, CR LF) instead of stdout");
    // The callback only stores the work; main calls run after parsing, so the Failure thrown
    // inside reaches main's handlers.
    cmd->callback([&run, opts, cmd] {
        run = [opts, cmd] {
            // The saved layout is used only when --layout was absent; without --settings,
            // savedConditions gives nothing and the default AllData stays.
            if (cmd->count("--layout") == 0)
                if (auto saved = savedConditions(opts->walk))
                    opts->layout = exModeFromIndex(saved->deployIndx);
            using Clock = std::chrono::steady_clock;
            auto t0 = Clock::now();
            // The parser checked --columns when it was given; the empty default is parsed here as
            // well.
            const std::vector<transfer::ExtraColumn> columns = *transfer::parseExtraColumns(opts->columns);
            // Attributes are taken by the walk when dates or any extra column need them, so the
            // disk is read only once.
            SearchConditions c = conditionsFrom(opts->walk, opts->withDates || !columns.empty());
            SearchResult list = runWalk(c, opts->walk);
            double walkSeconds = secondsSince(t0);

            auto t1 = Clock::now();
            ExpandOptions e;
            e.layout = opts->layout;
            // Links are built although the CSV has no link column, as the --links help says.
            e.hyperlinks = true;
            e.relativeLinks = opts->links == "rel";
            e.locNum = 1;
            e.pathField = c.root;
            e.parentField = paths::parentField(c.root);
            e.levelCopy = list.withAttributes;
            // A separate Progress for the expansion, so its 300 ms delay counts from here rather
            // than from the walk's start.
            Progress progress(progressWanted(opts->walk));
            CliExpandObserver observer(progress);
            ExpandResult res = expandGrid(list, e, observer);
            progress.done();
            double expandSeconds = secondsSince(t1);

            auto t2 = Clock::now();
            transfer::EntryFacts facts;
            std::function<void(std::string&, std::size_t)> extra;
            // Without columns, extra stays empty and the writers add nothing after the levels.
            if (!columns.empty()) {
                facts = transfer::entryFacts(res.grid, list);
                // Row 0 is the header row, so data row n reads facts at n - 1. With size,type,
                // each line gets two more fields, and the header's two are quoted. facts and
                // columns outlive the lambda because the writers run within this scope.
                extra = [&facts, &columns](std::string& out, std::size_t row) {
                    for (transfer::ExtraColumn col : columns) {
                        out += ',';
                        if (row == 0)
                            (out += '"').append(transfer::extraColumnHeader(col)) += '"';
                        else
                            transfer::appendExtraCsv(out, facts, row - 1, col);
                    }
                };
            }
            std::size_t undated = 0;
            if (opts->output.empty()) {
                OutputFile out;
                // stdout is attached rather than opened and written in Stream format; -o goes
                // through saveGridCsv instead.
                out.attach(STDOUT_FILENO);
                if (!writeGridCsv(out, res.grid, list, opts->withDates, LineFormat::Stream, &undated, extra))
                    throw Failure(out.error());
            } else if (std::string err =
                           saveGridCsv(opts->output, res.grid, list, opts->withDates, &undated, extra);
                       !err.empty()) {
                throw Failure(err);
            }
            // Entries written without a date are only noted on stderr, not treated as a failure.
            if (undated > 0)
                std::fprintf(stderr, "darvick-cli: %s\n", undatedEntriesText(undated).c_str());
            // The writing time runs from t2 to now, so it includes building the extra-column
            // facts.
            if (opts->timings)
                std::fprintf(stderr, "walk %.3f s, expansion %.3f s, writing %.3f s, %zu rows\n", walkSeconds,
                             expandSeconds, secondsSince(t2), res.rowsBuilt);
        };
    });
}

} // namespace darvick::cli
