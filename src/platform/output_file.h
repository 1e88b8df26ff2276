#pragma once
// Saves that keep what the user had: a replaced file keeps its mode, owner and links, and a file the
// user may write is saved even in a folder where they may not create files. Where all of that holds
// with a rename, the new content is written under a temporary name beside the target and renamed over
// it, so that a failed save leaves the old file whole; otherwise the finished content is copied into
// the file in place.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace darvick {

// The staging side of one save: a file to write the new content into, then commit() puts it in place.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement(); // an uncommitted staging file is removed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Prepares to replace target (a link is followed; a missing file is created). False, with error(),
    // when the file can neither be replaced nor written in place.
    bool begin(const std::string& target);
    // The staging file, open for reading and writing; a writer that needs a name gets stagingPath().
    int stagingFd() const { return staging_; }
    const std::string& stagingPath() const { return stagingPath_; }
    // True when commit() will copy into the existing file rather than rename.
    bool inPlace() const { return targetFd_ >= 0; }

    // Puts the staging file's content in place. False, with error(), on any failure: a rename leaves the
    // old file as it was; a copy in place that fails part way is reported as failed.
    bool commit();
    void abandon();
    const std::string& error() const { return error_; }
    const std::string& target() const { return target_; }

private:
    bool fail(const char* what, int err);
    bool stageInPlace();
    bool copyIntoTarget();

    int staging_ = -1, targetFd_ = -1;
    bool exists_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    mode_t mode_ = 0;
    ino_t stagingIno_ = 0;
    std::string target_, stagingPath_, error_;
};

// Buffered output that either completes or, when it fails, is reported (see FileReplacement).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // an uncommitted file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts writing target (replaced on commit). False, with error(), when it can't be created.
    bool open(const std::string& target);
    // Writes to an already open descriptor (standard output); commit only flushes.
    void attach(int fd);

    void write(std::string_view bytes);
    std::string& buffer() { return buffer_; } // append here, then call flushIfFull()
    void flushIfFull() {
        if (buffer_.size() >= kFlushBytes)
            flush();
    }

    // Flushes, syncs and puts the file in place. False, with error(), on any failure.
    bool commit();
    void abandon();
    const std::string& error() const { return error_; }

private:
    static constexpr std::size_t kFlushBytes = 1 << 20;
    void flush();
    void fail(const char* what, int err);

    int fd_ = -1;
    bool direct_ = false;
    FileReplacement replacement_;
    std::string target_, buffer_, error_;
};

// Copies all of source (read from its start) over target from its start, cuts target to that length
// and syncs it: how a save fills a file in place. 0, or the errno of the step that failed; readFailed,
// when given, tells a failed read of source from a failed write of target.
int copyContentOver(int source, int target, bool* readFailed = nullptr);

// True when target exists and is no regular file (a pipe, socket, device or folder; a link is followed).
// Decided without opening it: opening a pipe that nobody reads waits for a reader.
bool isSpecialFile(const std::string& target);

} // namespace darvick
