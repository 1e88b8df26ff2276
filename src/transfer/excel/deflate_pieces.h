#pragma once
// Text compressed in pieces on worker threads. Each piece is a raw deflate stream of its own, primed with
// the 32 KiB of text before it and ended with a sync flush, so that the pieces of a part, laid end to
// end and closed with an empty final block, are one deflate stream that compresses as well as one
// compressor would. The checksums of the pieces are joined with crc32_combine.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <zlib.h>

namespace darvick::transfer::excel {

// A sheet's XML repeats itself so much that level 4 comes within 6 % of the default level's size at
// half its time, and deflating is most of a large book's work.
inline constexpr int kSheetLevel = 4;
// A link list is one long repetition with the targets between: the fast levels lose a seventh of its
// size there and take half the time, which is most of what links cost a book.
inline constexpr int kLinkListLevel = 3;

struct DeflatedPiece {
    std::string text; // until compressed
    int level = kSheetLevel;
    std::string dictionary; // the text before it, at most 32 KiB
    std::vector<unsigned char> out;
    std::uint32_t crc = 0;
    std::uint64_t raw = 0;
    bool done = false, failed = false;
    // Where out went when it was moved to the deflater's scratch file.
    std::uint64_t spillAt = 0, spillSize = 0;
    bool spilled = false;
};

class Deflater {
public:
    // threads: 0 compresses on the calling thread. spill: compressed pieces wait for the book in an
    // unnamed scratch file rather than in memory (where they stay when there is no room for them).
    explicit Deflater(unsigned threads, bool spill = false);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Queues a piece; waits while too many are queued, so that memory stays bounded.
    std::shared_ptr<DeflatedPiece> submit(std::string text, std::string dictionary, int level = kSheetLevel);
    // Waits until piece is compressed.
    void wait(const DeflatedPiece& piece);
    // The compressed bytes of a piece; false (errno set) when its scratch file cannot be read.
    bool read(const DeflatedPiece& piece, std::vector<unsigned char>& out) const;
    // An empty text buffer with room for capacity bytes: one a compressed piece gave back when there
    // is one, as fresh pages cost the writing thread a fault each.
    std::string spareText(std::size_t capacity);

private:
    struct Compressor {
        Compressor();
        ~Compressor();
        Compressor(const Compressor&) = delete;
        Compressor& operator=(const Compressor&) = delete;
        // Leaves the compressed bytes at the front of scratch (outSize of them).
        void compress(DeflatedPiece& piece);
        z_stream z{};
        std::size_t outSize = 0;
        bool ready = false;
        int level = kSheetLevel;
        std::vector<unsigned char> scratch;
    };
    void run();
    // Moves the compressed bytes out of the compressor: to the scratch file, or else into piece.out.
    void store(DeflatedPiece& piece, const Compressor& from);
    void recycle(std::string text);

    Compressor here_; // for threads == 0
    bool spill_;
    std::mutex spillMutex_;
    int spillFd_ = -1;
    bool spillTried_ = false;
    std::uint64_t spillEnd_ = 0;

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_, finished_;
    std::deque<std::shared_ptr<DeflatedPiece>> queue_;
    std::vector<std::string> spares_;
    std::size_t busy_ = 0; // queued or being compressed
    std::size_t limit_;
    bool stopping_ = false;
};

// One stretch of a part's text, compressed piece by piece as it grows.
class DeflatedText {
public:
    DeflatedText(Deflater& deflater, std::size_t pieceBytes, int level = kSheetLevel)
        : deflater_(&deflater), pieceBytes_(pieceBytes), level_(level) {}

    void append(std::string_view text) {
        buffer_ += text;
        flushIfFull();
    }
    // Append here directly, then call flushIfFull().
    std::string& buffer() { return buffer_; }
    void flushIfFull() {
        if (buffer_.size() >= pieceBytes_)
            flush();
    }
    // Hands what is buffered to the compressor.
    void flush();

    const std::deque<std::shared_ptr<DeflatedPiece>>& pieces() const { return pieces_; }
    Deflater& deflater() const { return *deflater_; }
    std::uint64_t size() const { return size_ + buffer_.size(); }

private:
    Deflater* deflater_;
    std::size_t pieceBytes_;
    int level_;
    std::string buffer_, tail_; // tail_: the last 32 KiB handed over
    std::deque<std::shared_ptr<DeflatedPiece>> pieces_;
    std::uint64_t size_ = 0;
};

} // namespace darvick::transfer::excel
