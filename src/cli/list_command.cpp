#include "cli/commands.h"

#include "explore/list_export.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace darvick::cli {
namespace {

// The list on standard output, written as the walk reaches each line: in blocks to a pipe or a file,
// a line at a time to a terminal, and whatever waits in the buffer once the walk has been slow to give
// more for a moment, so that a reader of a slow share sees lines as they are found.
class StreamedList final : public LineSink {
public:
    StreamedList(int fd, bool withDates, LineFormat format)
        : fd_(fd), withDates_(withDates), format_(format), eachLine_(isatty(fd) == 1) {
        buffer_.reserve(kBlockBytes + 4096);
        appendListStart(buffer_, format_);
    }

    void line(const SearchResult& result, std::size_t index) override {
        if (error_ != 0)
            return;
        appendSearchLine(buffer_, result, index, withDates_, format_, undated_);
        if (eachLine_ || buffer_.size() >= blockBytes_) {
            flush();
            // The first blocks are small, so that a reader waiting for the first lines gets them soon.
            blockBytes_ = std::min(2 * blockBytes_, kBlockBytes);
        }
    }

    bool poll() override {
        if (error_ != 0)
            return true;
        // The clock is read only every few polls (the walk polls every ten entries, and every 50 ms
        // while it waits for a folder).
        if (!buffer_.empty() && ++polls_ % 4 == 0) {
            auto now = std::chrono::steady_clock::now();
            if (now - lastFlush_ >= kPatience)
                flush();
        }
        return error_ != 0;
    }

    // Writes what is left; the error of the first write that failed, or 0.
    int finish() {
        flush();
        return error_;
    }
    std::size_t undated() const { return undated_; }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    static constexpr auto kPatience = std::chrono::milliseconds(200);

    void flush() {
        lastFlush_ = std::chrono::steady_clock::now();
        const char* p = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0 && error_ == 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno != EINTR)
                    error_ = errno;
                continue;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

    int fd_;
    bool withDates_;
    LineFormat format_;
    bool eachLine_;
    std::string buffer_;
    std::size_t blockBytes_ = 4096;
    std::size_t undated_ = 0;
    std::size_t polls_ = 0;
    int error_ = 0;
    std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

} // namespace

void addListCommand(CLI::App& app, std::function<void()>& run, bool withOptions) {
    struct Options {
        WalkOptions walk;
        bool withDates = false;
        bool null = false;
        std::string output;
    };
    auto opts = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("list", "the search list, one path a line");
    if (!withOptions)
        return;
    addWalkOptions(*cmd, opts->walk);
    cmd->add_flag("--with-dates", opts->withDates, "append \" -- \" and the modification date-time");
    cmd->add_option("-o,--output", opts->output,
                    "write the list file (UTF-8 with BOM, CR LF) instead of stdout");
    cmd->add_flag("-0,--null", opts->null,
                  "end each path with a NUL byte instead of a line end (no BOM with -o either)");
    cmd->callback([&run, opts] {
        run = [opts] {
            SearchConditions c = conditionsFrom(opts->walk, opts->withDates);
            std::size_t undated = 0;
            if (opts->output.empty()) {
                // The lines are written as they come: the list itself is never held.
                c.keepLines = false;
                WalkOptions w = opts->walk;
                // Lines on a terminal show the walk going; a progress line would break into them.
                if (!w.progress && isatty(STDOUT_FILENO) == 1)
                    w.quiet = true;
                StreamedList out(STDOUT_FILENO, opts->withDates,
                                 opts->null ? LineFormat::Null : LineFormat::Stream);
                runWalk(c, w, &out);
                if (int err = out.finish(); err == EPIPE) {
                    // The reader has gone (SIGPIPE ignored, else the write had ended the program): stop
                    // quietly, as a pipeline expects, but not as a success.
                    throw QuietExit{1};
                } else if (err != 0) {
                    throw Failure(std::string("cannot write (stdout): ") + std::strerror(err));
                }
                undated = out.undated();
            } else {
                // The file is written once the walk has ended well: whole or not at all.
                SearchResult r = runWalk(c, opts->walk);
                if (opts->null) {
                    OutputFile out;
                    if (!out.open(opts->output) ||
                        !writeSearchList(out, r, opts->withDates, LineFormat::Null, &undated))
                        throw Failure(out.error());
                } else if (std::string err = saveSearchList(opts->output, r, opts->withDates, &undated);
                           !err.empty()) {
                    throw Failure(err);
                }
            }
            if (undated > 0)
                std::fprintf(stderr, "darvick-cli: %s\n", undatedEntriesText(undated).c_str());
        };
    });
}

} // namespace darvick::cli
