/*
 * Turns the command-line walk options into search conditions and runs the walk, drawing a progress
 * line on stderr. conditionsFrom layers the command line over the saved settings, then checks the
 * masks and the root, throwing Failure before any walk starts. During the walk, the observer
 * passes lines to the sink, counts folders for the progress line and records a failure to read the
 * root. runWalk throws that failure only after the walk has ended and the progress line is
 * cleared. Progress throttles itself by a monotonic clock and erases its line on done or on
 * destruction.
 */
#include "cli/cli_common.h"

#include "platform/dir_listing.h"
#include "platform/path_rules.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "settings/list_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick::cli {
namespace {

// lstat looks at the link itself, so this is true only for a symbolic link whose target exists()
// does not find; it lets a missing root get a clearer message.
bool isLinkToNothing(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !exists(path);
}

// A steady clock, so a change of the system time cannot stall or skip redraws; only differences of
// these values are used.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class CliWalkObserver : public WalkObserver {
public:
    CliWalkObserver(Progress& p, bool verbose, LineSink* sink)
        : progress_(p), verbose_(verbose), sink_(sink) {}
    void lineAdded(const SearchResult& result, std::size_t index) override {
        if (sink_)
            sink_->line(result, index);
    }
    // Without a sink, nothing can stop the walk early.
    bool stopRequested() override { return sink_ && sink_->poll(); }
    void folderEntered(std::string_view base) override {
        // Only every 64th folder is offered to the progress line (64, 128, 192, …), and Progress
        // then throttles further by time.
        if (++folders_ % 64 == 0)
            progress_.show("探索中 " + std::to_string(folders_) + " フォルダー: " + std::string(base));
    }
    void folderUnreadable(std::string_view path, int error) override {
        // The root is the first folder entered: when it can't be read there is nothing to list at all.
        if (folders_ == 1 && rootError_ == 0)
            rootError_ = error;
        if (verbose_)
            std::fprintf(stderr, "darvick-cli: cannot read %.*s: %s\n", static_cast<int>(path.size()),
                         path.data(), std::strerror(error));
    }

    // Zero when the root was read; otherwise the error number of the first folder entered.
    int rootError() const { return rootError_; }

private:
    Progress& progress_;
    bool verbose_;
    LineSink* sink_;
    std::size_t folders_ = 0;
    int rootError_ = 0;
};

} // namespace

void addWalkOptions(CLI::App& cmd, WalkOptions& o) {
    cmd.add_option("ROOT", o.root,
                   "search root: a folder, a file, or a wildcard pattern in its last component")
        ->required();
    // each runs once per value given, so whatGiven tells conditionsFrom that --what came from the
    // command line, even when it equals the default "files".
    cmd.add_option("--what", o.what, "what to list")
        ->check(CLI::IsMember({"files", "folders", "both"}))
        ->each([&o](const std::string&) { o.whatGiven = true; });
    cmd.add_option("--target", o.targets, "target mask (repeatable); switches the target list on")
        ->allow_extra_args(false);
    cmd.add_option("--exclude", o.excludes, "exclusion mask (repeatable); switches the exclusion list on")
        ->allow_extra_args(false);
    cmd.add_option("--settings", o.settings,
                   "take the conditions from a settings file (FILE.ini) and its list files");
    cmd.add_flag("--progress", o.progress, "show progress on stderr");
    cmd.add_flag("--quiet", o.quiet, "never show progress");
    cmd.add_flag("--verbose", o.verbose, "report unreadable folders on stderr");
    cmd.add_option("--threads", o.threads, "folders read at once (the list is the same at any count)")
        ->check(CLI::Range(1u, kMaxWalkThreads))
        ->capture_default_str();
}

bool progressWanted(const WalkOptions& o) {
    // --quiet beats --progress; with neither, progress appears only when stderr is a terminal.
    return !o.quiet && (o.progress || isatty(STDERR_FILENO));
}

std::optional<ConditionSettings> savedConditions(const WalkOptions& o) {
    if (o.settings.empty())
        return std::nullopt;
    IniFile ini;
    if (!ini.load(o.settings))
        throw Failure("cannot read settings file: " + o.settings);
    return readAppSettings(ini).condition;
}

CLI::Option* addLayoutOption(CLI::App& cmd, ExMode& mode) {
    std::vector<std::pair<std::string, ExMode>> names;
    // The layout-name table becomes a name-to-mode map, so --layout accepts the names and stores
    // the matching ExMode.
    for (const LayoutName& l : kLayoutNames)
        names.emplace_back(std::string(l.name), l.mode);
    return cmd
        .add_option("--layout", mode, "all: every level; tree: shared levels blank; branch: with marks")
        ->transform(CLI::CheckedTransformer(names));
}

SearchConditions conditionsFrom(const WalkOptions& o, bool withAttributes) {
    SearchConditions c;
    c.root = o.root;
    c.condition = o.what == "folders" ? SearchCondition::Folders
                  : o.what == "both"  ? SearchCondition::Both
                                      : SearchCondition::Files;
    // targetFlag switches the list on even with no mask in it.
    c.targetOn = !o.targets.empty() || o.targetFlag;
    c.targetMasks = o.targets;
    c.excludeOn = !o.excludes.empty() || o.excludeFlag;
    c.excludeMasks = o.excludes;
    if (!o.settings.empty()) {
        // The window's saved conditions first: the search condition, both switches and both mask lists
        // from the list files beside the settings file; options given on the command line win.
        ConditionSettings saved = *savedConditions(o);
        // A saved index outside 0..2 is ignored, and the command-line default stays.
        if (!o.whatGiven && saved.browsIndx >= 0 && saved.browsIndx <= 2)
            c.condition = static_cast<SearchCondition>(saved.browsIndx);
        std::string folder(paths::folderPart(o.settings));
        auto masksOf = [&](const char* name) {
            // A list file that can't be read gives an empty mask list while its switch stays on.
            return readListFile(folder + name).value_or(std::vector<std::string>{});
        };
        // Masks given on the command line replace the saved list entirely; a saved switch that is
        // off leaves the command-line state as it is.
        if (o.targets.empty() && saved.targetMask) {
            c.targetOn = true;
            c.targetMasks = masksOf("$Target_Name.Txt");
        }
        if (o.excludes.empty() && saved.excludeMask) {
            c.excludeOn = true;
            c.excludeMasks = masksOf("$Exclude_Name.Txt");
        }
    }
    c.withAttributes = withAttributes;
    c.threads = o.threads;
    // The check runs after merging, so bad masks read from list files are reported too; two bad
    // masks give "a[", "[-x]".
    if (auto bad = malformedMasks(c); !bad.empty()) {
        std::string list;
        for (const auto& m : bad)
            list += (list.empty() ? "" : ", ") + ("\"" + m + "\"");
        throw Failure("malformed mask: " + list +
                      " (an unclosed \"[\", an empty set or a set beginning with \"-\")");
    }
    // The root is checked after the masks, so malformed masks are reported first.
    if (!searchRootUsable(c.root)) {
        if (isLinkToNothing(c.root))
            throw Failure("search root not found: " + c.root + " (a link to something that does not exist)");
        throw Failure("search root not found: " + c.root);
    }
    return c;
}

SearchResult runWalk(const SearchConditions& c, const WalkOptions& o, LineSink* sink) {
    Progress progress(progressWanted(o));
    CliWalkObserver observer(progress, o.verbose, sink);
    SearchResult r = walkTree(c, observer);
    // The progress line is cleared before the Failure below, so the message starts on a clean
    // line.
    progress.done();
    // An unreadable root does not end walkTree with an error; the error is raised here instead.
    if (observer.rootError() != 0)
        throw Failure("cannot read search root " + c.root + ": " + std::strerror(observer.rootError()));
    return r;
}

// started_ delays the first line by 300 ms, so a short run shows none.
Progress::Progress(bool enabled) : enabled_(enabled), started_(nowMs()) {}
// Clears a line still shown when a Failure unwinds past an explicit done.
Progress::~Progress() {
    done();
}

void Progress::show(const std::string& text) {
    if (!enabled_)
        return;
    long long now = nowMs();
    // At 250 ms nothing is drawn; at 350 ms a line is drawn, and the next waits until 450 ms.
    // last_ starting at 0 lets the first line through.
    if (now - started_ < 300 || now - last_ < 100)
        return;
    last_ = now;
    // Texts over 100 bytes are cut to their first 100.
    std::string line = text.size() > 100 ? text.substr(0, 100) : text;
    // "\r" returns to the line start and ESC[K erases to its end, so each text replaces the
    // previous one without a newline.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    shown_ = true;
}

void Progress::done() {
    // Only a drawn line is erased, so done writes nothing when progress is off or was never shown,
    // and calling it twice is harmless.
    if (shown_)
        std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}

// Goes through the same throttled show, so expansion updates wait for the 300 ms delay counted
// from that Progress's construction.
void CliExpandObserver::progress(std::size_t row, std::size_t total) {
    progress_.show("データ展開中です (" + std::to_string(row) + "/" + std::to_string(total) + ")");
}

} // namespace darvick::cli
