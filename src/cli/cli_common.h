#pragma once
// Pieces every darvick-cli command shares: the walk options, progress on stderr, the failure type.

#include "explore/walk.h"
#include "grid/grid.h"
#include "settings/app_settings.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

namespace darvick::cli {

// A failure the user must read: one line on stderr, exit status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends the program with status and no message: the reader of the output went away.
struct QuietExit {
    int status;
};

struct WalkOptions {
    std::string root;
    std::string what = "files";
    bool whatGiven = false;
    std::vector<std::string> targets;
    std::vector<std::string> excludes;
    bool targetFlag = false;  // the target list switched on with no mask in it
    bool excludeFlag = false; // likewise the exclusion list
    std::string settings;
    bool progress = false;
    bool quiet = false;
    bool verbose = false;
    unsigned threads = kDefaultWalkThreads;
};

void addWalkOptions(CLI::App& cmd, WalkOptions& o);

// The window's saved conditions in the --settings file, or nothing without --settings. Throws Failure
// when the file cannot be read.
std::optional<ConditionSettings> savedConditions(const WalkOptions& o);

// --layout, taking one of kLayoutNames' names into mode.
CLI::Option* addLayoutOption(CLI::App& cmd, ExMode& mode);

// The conditions the options describe (with --settings, the window's saved conditions first, the
// options on top). Throws Failure for malformed masks or a missing root.
SearchConditions conditionsFrom(const WalkOptions& o, bool withAttributes);

// Takes the lines of a walk as it reaches them, in their final order.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void line(const SearchResult& result, std::size_t index) = 0;
    // Asked every few entries and while the walk waits for a slow folder; true stops the walk.
    virtual bool poll() { return false; }
};

// Runs the walk with a progress line on stderr when asked for (or when stderr is a terminal and the walk
// takes longer than a moment); unreadable folders are reported with --verbose. A search root that can't
// be read throws Failure. With a sink, each line goes to it as the walk reaches it.
SearchResult runWalk(const SearchConditions& c, const WalkOptions& o, LineSink* sink = nullptr);

// A progress line on stderr, redrawn at most every 100 ms.
class Progress {
public:
    explicit Progress(bool enabled);
    ~Progress();
    void show(const std::string& text);
    void done();

private:
    bool enabled_;
    bool shown_ = false;
    long long started_;
    long long last_ = 0;
};

bool progressWanted(const WalkOptions& o);

// The expansion's progress on the progress line.
class CliExpandObserver : public ExpandObserver {
public:
    explicit CliExpandObserver(Progress& p) : progress_(p) {}
    void progress(std::size_t row, std::size_t total) override;

private:
    Progress& progress_;
};

} // namespace darvick::cli
