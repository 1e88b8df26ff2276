#include "cli/commands.h"

#include "grid/grid.h"
#include "platform/path_rules.h"
#include "transfer/backend_factory.h"
#include "transfer/driver.h"
#include "transfer/sheet_layout.h"
#include "transfer/transfer_inputs.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/resource.h>

namespace darvick::cli {
namespace {

// Set by SIGINT/SIGTERM during a transfer: a private office runs in a process group of its own, so an
// interrupted run must end it itself.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}

// Messages of the run go to stderr; a refusal is turned into the failure the command ends with.
class CliTransferObserver : public transfer::TransferObserver {
public:
    explicit CliTransferObserver(Progress& p) : progress_(p) {}
    bool progressPoint(std::size_t done, std::size_t total) override {
        progress_.show(transfer::progressText(done, total));
        return interrupted != 0;
    }
    void message(std::string_view text) override {
        progress_.done();
        messages_.push_back(oneLine(text));
    }
    const std::vector<std::string>& messages() const { return messages_; }

    static std::string oneLine(std::string_view text) {
        std::string s;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r')
                continue;
            s += text[i] == '\n' ? ' ' : text[i];
        }
        return s;
    }

private:
    Progress& progress_;
    std::vector<std::string> messages_;
};

// "B2" -> column offset 1, row offset 0..9: the start cells the window offers (columns A-G, rows 1-10).
bool parseStartCell(const std::string& cell, int& columnPos, int& rowPos) {
    if (cell.size() < 2 || cell.size() > 3)
        return false;
    char col = cell[0];
    if (col >= 'a' && col <= 'z')
        col = static_cast<char>(col - 'a' + 'A');
    if (col < 'A' || col > 'G')
        return false;
    int row = 0;
    for (std::size_t i = 1; i < cell.size(); ++i) {
        if (cell[i] < '0' || cell[i] > '9')
            return false;
        row = row * 10 + (cell[i] - '0');
    }
    if (row < 1 || row > 10)
        return false;
    columnPos = col - 'A';
    rowPos = row - 1;
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// User and system seconds of the whole process (every thread) so far.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The sheet command's own options, as given on the command line.
struct SheetOptions {
    WalkOptions walk;
    ExMode layout = ExMode::AllData;
    std::string links;
    std::string linkScope = "expanded";
    bool rootLink = false;
    int split = 0;
    std::string start = "B2";
    int title = 0;
    bool noDateLine = false;
    bool outline = false;
    bool freeze = false;
    bool filter = false;
    std::string columns;
    std::string output;
    bool timings = false;
};

void addSheetOptions(CLI::App& cmd, SheetOptions& opts) {
    addWalkOptions(cmd, opts.walk);
    addLayoutOption(cmd, opts.layout);
    cmd.add_option("--links", opts.links,
                   "hyperlinks to the entries: absolute paths, or relative to the search root's folder")
        ->check(CLI::IsMember({"abs", "rel"}));
    cmd.add_option("--link-scope", opts.linkScope, "sheets that get the hyperlinks")
        ->check(CLI::IsMember({"expanded", "split", "all"}));
    cmd.add_flag("--root-link", opts.rootLink, "also link the cells that name the search root's folders");
    cmd.add_option("--split", opts.split, "one more sheet per folder of this level (1 = 1st)")
        ->check(CLI::PositiveNumber);
    cmd.add_option("--start", opts.start, "the table's first cell, A1 to G10 (default B2)");
    cmd.add_option("--title", opts.title, "write the search root as a title in this row (1-9)")
        ->check(CLI::Range(1, 9));
    cmd.add_flag("--no-date-line", opts.noDateLine, "leave out the creation date line under the table");
    cmd.add_flag("--outline", opts.outline, "group the rows by depth (outline levels, all groups open)");
    cmd.add_flag("--freeze", opts.freeze, "freeze the panes below the header row and right of D/F");
    cmd.add_flag("--filter", opts.filter, "an autofilter over the header row and every table column");
    cmd.add_option("--columns", opts.columns,
                   "extra columns right of the levels, in this order: any of size,modified,type,files")
        ->check([](const std::string& v) {
            return transfer::parseExtraColumns(v) ? std::string()
                                                  : "a comma list of size, modified, type, files is expected";
        });
    cmd.add_option("-o,--output", opts.output,
                   "the file to write: a workbook (.xlsx or .ods) or a web page (.html)")
        ->required();
    cmd.add_flag("--timings", opts.timings,
                 "print the seconds of the walk, the expansion and the transfer (and its processor seconds)");
}

// The transfer options of the run. With --settings the window's saved options come first and the
// options given here win; the saved layout is taken unless --layout was given.
transfer::TransferOptions transferOptionsFor(SheetOptions& opts, const CLI::App& cmd) {
    auto given = [&cmd](const char* name) { return cmd.count(name) > 0; };
    transfer::TransferOptions o;
    const std::optional<ConditionSettings> saved = savedConditions(opts.walk);
    if (saved) {
        o = transfer::startingTransferOptions(*saved);
        if (!given("--layout"))
            opts.layout = exModeFromIndex(saved->deployIndx);
    } else {
        o.titleOn = false;
        o.titleRow = -1;
    }
    if (given("--start") || !saved)
        parseStartCell(opts.start, o.columnPos, o.rowPos);
    if (opts.title > 0) {
        if (opts.title - 1 >= o.rowPos)
            throw Failure("--title: the title row must lie above the table's first row");
        o.titleOn = true;
        o.titleRow = opts.title - 1;
    } else if (o.titleWanted() && o.titleRow >= o.rowPos) {
        // A saved title row that the table start moved onto would overwrite the table.
        o.titleOn = false;
    }
    if (opts.noDateLine || !saved)
        o.dateLine = !opts.noDateLine;
    if (given("--split") || !saved) {
        o.splitSheets = opts.split > 0;
        o.splitPos = opts.split > 0 ? opts.split - 1 : 0;
    }
    if (given("--links") || !saved) {
        o.hyperlinks = !opts.links.empty();
        o.relativeLinks = opts.links == "rel";
        o.relativeLinksEnabled = true;
    }
    if (given("--link-scope") || !saved)
        o.linkScope = opts.linkScope == "split" ? transfer::LinkScope::Split
                      : opts.linkScope == "all" ? transfer::LinkScope::All
                                                : transfer::LinkScope::Expanded;
    if (opts.rootLink || !saved)
        o.rootLink = opts.rootLink;
    if (opts.outline || !saved)
        o.outline = opts.outline;
    if (opts.freeze || !saved)
        o.freezeHeader = opts.freeze;
    if (opts.filter || !saved)
        o.autoFilter = opts.filter;
    if (given("--columns") || !saved)
        o.extraColumns = *transfer::parseExtraColumns(opts.columns);
    return o;
}

std::unique_ptr<transfer::SpreadsheetBackend> backendFor(const std::string& output) {
    const std::optional<transfer::BackendKind> kind = transfer::backendKindForPath(output);
    if (!kind)
        throw Failure("the output file must end in " + transfer::knownOutputExtensions() + ": " + output);
    transfer::BackendOptions options;
    options.outputPath = output;
    std::unique_ptr<transfer::SpreadsheetBackend> backend = transfer::makeBackend(*kind, std::move(options));
    if (!backend)
        throw Failure(transfer::backendUnavailable(*kind).text);
    return backend;
}

// SIGINT and SIGTERM only mark the run as interrupted while this lives, so that the transfer stops at
// its next progress point and the back end can end what it started.
class InterruptsMarked {
public:
    InterruptsMarked() {
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &previousInt_);
        sigaction(SIGTERM, &sa, &previousTerm_);
    }
    ~InterruptsMarked() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    InterruptsMarked(const InterruptsMarked&) = delete;
    InterruptsMarked& operator=(const InterruptsMarked&) = delete;

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// The failure a transfer that did not complete ends the command with: what the run said, then the back
// end's detail.
Failure transferFailure(const CliTransferObserver& observer, const std::string& detail) {
    std::string text;
    for (const auto& m : observer.messages())
        text += (text.empty() ? "" : " ") + m;
    if (!detail.empty())
        text += " (" + detail + ")";
    return Failure(text.empty() ? "the workbook was not written" : text);
}

void runSheet(SheetOptions& opts, const CLI::App& cmd) {
    const transfer::TransferOptions o = transferOptionsFor(opts, cmd);
    std::unique_ptr<transfer::SpreadsheetBackend> backend = backendFor(opts.output);
    // An office starts while the tree is walked and expanded.
    backend->prepare();
    // The extra columns read the walk's attribute records: the walk takes them when columns are asked
    // for, so the disk is read once.
    const SearchConditions c = conditionsFrom(opts.walk, !o.extraColumns.empty());
    const auto t0 = std::chrono::steady_clock::now();
    SearchResult list = runWalk(c, opts.walk);
    const double walkSeconds = secondsSince(t0);

    ExpandOptions e;
    e.layout = opts.layout;
    e.hyperlinks = o.hyperlinks;
    e.relativeLinks = o.relativeLinks;
    e.locNum = 1;
    e.pathField = c.root;
    e.parentField = paths::parentField(c.root);
    std::error_code cwdError;
    e.workingFolder = std::filesystem::current_path(cwdError).native();
    Progress progress(progressWanted(opts.walk));
    CliExpandObserver expandObserver(progress);
    const auto t1 = std::chrono::steady_clock::now();
    ExpandResult expanded = expandGrid(list, e, expandObserver);
    const double expandSeconds = secondsSince(t1);
    progress.done();
    if (expanded.grid.dataRowCount() == 0)
        throw Failure("nothing to transfer: no entries found in " + c.root);

    CliTransferObserver observer(progress);
    // Absolute links of a relative root name their entries from the working folder: the root link finds
    // its folders among them by the same names.
    const bool absoluteLinks = o.hyperlinks && !o.relativeLinks;
    transfer::TransferInputs inputs(
        expanded.grid, list, o,
        {c.root, absoluteLinks ? paths::pathFrom(e.workingFolder, e.pathField) : e.pathField,
         absoluteLinks ? paths::pathFrom(e.workingFolder, e.parentField) : e.parentField,
         expanded.grid.dataRowCount()},
        observer);
    transfer::TransferOutcome outcome;
    std::string detail;
    double transferSeconds = 0, transferCpu = 0;
    {
        const InterruptsMarked marked;
        const auto t2 = std::chrono::steady_clock::now();
        const double cpu2 = cpuSeconds();
        outcome = transfer::runTransfer(*backend, inputs.context());
        transferSeconds = secondsSince(t2);
        transferCpu = cpuSeconds() - cpu2;
        detail = backend->lastDetail();
        // Ends an office the run started; a stored file stays.
        backend->close();
    }
    if (interrupted && outcome != transfer::TransferOutcome::Completed)
        throw Failure("interrupted: nothing was written");
    progress.done();
    if (outcome != transfer::TransferOutcome::Completed)
        throw transferFailure(observer, detail);
    for (const auto& m : observer.messages())
        std::fprintf(stderr, "darvick-cli: %s\n", m.c_str());
    if (opts.timings)
        std::fprintf(stderr,
                     "walk %.3f s, expansion %.3f s, transfer %.3f s, %zu rows; transfer cpu %.3f s\n",
                     walkSeconds, expandSeconds, transferSeconds, expanded.grid.dataRowCount(), transferCpu);
}

} // namespace

void addSheetCommand(CLI::App& app, std::function<void()>& run, bool withOptions) {
    auto opts = std::make_shared<SheetOptions>();
    CLI::App* cmd = app.add_subcommand(
        "sheet", "the spreadsheet transfer into a workbook file (.xlsx, or .ods through a private office)");
    if (!withOptions)
        return;
    addSheetOptions(*cmd, *opts);
    cmd->callback([&run, opts, cmd] {
        int columnPos = 0, rowPos = 0;
        if (!parseStartCell(opts->start, columnPos, rowPos))
            throw CLI::ValidationError("--start", "a cell from A1 to G10 is expected, not " + opts->start);
        if (opts->title > 0 && opts->title - 1 >= rowPos &&
            (cmd->count("--start") > 0 || opts->walk.settings.empty()))
            throw CLI::ValidationError("--title", "the title row must lie above the table's first row");
        run = [opts, cmd] { runSheet(*opts, *cmd); };
    });
}

} // namespace darvick::cli
