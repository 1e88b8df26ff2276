#pragma once
// Buffered output that either completes or leaves nothing behind: a file is written under a temporary
// name beside the target and renamed over it only when every byte reached the disk.

#include <string>
#include <string_view>

namespace darvick {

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

    // Flushes, syncs and renames into place. False, with error(), on any failure; the target is then
    // left as it was.
    bool commit();
    void abandon();
    const std::string& error() const { return error_; }

private:
    static constexpr std::size_t kFlushBytes = 1 << 20;
    void flush();
    void fail(const char* what, int err);

    int fd_ = -1;
    bool owned_ = false;
    bool direct_ = false;
    std::string target_, temp_, buffer_, error_;
};

// True when target exists and is no regular file (a pipe, socket, device or folder; a link is followed).
// Decided without opening it: opening a pipe that nobody reads waits for a reader.
bool isSpecialFile(const std::string& target);

} // namespace darvick
