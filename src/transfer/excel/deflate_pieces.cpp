/*
 * Compresses text in pieces on a pool of worker threads, or on the calling thread when there are
 * none, and can park the compressed bytes in an unnamed scratch file. submit queues a piece and
 * blocks once busy_ reaches limit_. run takes pieces off the queue, compresses each with its
 * thread's own Compressor, then store places the output and recycle gives the text buffer back for
 * spareText to reuse. done is set under mutex_ before finished_ is notified, which wakes both wait
 * and blocked submitters. DeflatedText::flush turns its buffer into a piece and carries the last
 * 32 KiB forward as the next piece's dictionary.
 */
#include "transfer/excel/deflate_pieces.h"

#include "transfer/excel/book_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#include <zlib.h>

namespace darvick::transfer::excel {

namespace {
// The deflate window: no dictionary handed to a piece is ever longer than this.
constexpr std::size_t kWindow = 32768;
} // namespace

// For example, 4 threads give limit_ = 10 pieces queued or being compressed at once. With 0
// threads no worker starts, and submit compresses inline.
Deflater::Deflater(unsigned threads, bool spill) : spill_(spill), limit_(2 * std::size_t{threads} + 2) {
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this] { run(); });
}

Deflater::~Deflater() {
    {
        // The queue is cleared under the lock so that woken workers return instead of compressing
        // leftovers; a piece already being compressed finishes first.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    work_.notify_all();
    // Workers are joined before spillFd_ is closed, because store may still be writing to it.
    for (auto& t : workers_)
        t.join();
    if (spillFd_ >= 0)
        ::close(spillFd_);
}

// Output stays in memory when spilling is off, the piece failed or it produced no bytes. The
// scratch file is opened once, on the first spill, and if that open fails every later piece stays
// in memory.
void Deflater::store(DeflatedPiece& piece, const Compressor& from) {
    const unsigned char* data = from.scratch.data();
    const std::size_t size = from.outSize;
    auto keep = [&] { piece.out.assign(data, data + size); };
    if (!spill_ || piece.failed || size == 0)
        return keep();
    std::uint64_t at = 0;
    {
        std::lock_guard lock(spillMutex_);
        if (!spillTried_) {
            spillTried_ = true;
            spillFd_ = unnamedScratchFile();
        }
        if (spillFd_ < 0)
            return keep();
        // The range [at, at + size) is reserved under the lock, so workers can pwrite disjoint
        // ranges without holding it.
        at = spillEnd_;
        spillEnd_ += size;
    }
    const unsigned char* p = data;
    std::size_t left = size;
    // pwrite may write less than asked, so the loop advances by n each time; EINTR is retried. A
    // failed write keeps the piece in memory and leaves its reserved range unused.
    for (std::uint64_t to = at; left > 0;) {
        const ssize_t n = ::pwrite(spillFd_, p, left, static_cast<off_t>(to));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return keep(); // no room: the piece waits in memory
        p += n;
        to += static_cast<std::uint64_t>(n);
        left -= static_cast<std::size_t>(n);
    }
    piece.spillAt = at;
    piece.spillSize = size;
    piece.spilled = true;
}

void Deflater::recycle(std::string text) {
    text.clear();
    std::lock_guard lock(mutex_);
    // The buffer is cleared but keeps its capacity. At most workers + 1 spares are kept, or one
    // when there are no workers.
    if (spares_.size() <= workers_.size())
        spares_.push_back(std::move(text));
}

std::string Deflater::spareText(std::size_t capacity) {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (!spares_.empty()) {
            text = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    text.reserve(capacity);
    return text;
}

// Unspilled pieces are copied from memory. Spilled ones are read back with pread until spillSize
// bytes have arrived, and an early end of file is reported as EIO.
bool Deflater::read(const DeflatedPiece& piece, std::vector<unsigned char>& out) const {
    if (!piece.spilled) {
        out = piece.out;
        return true;
    }
    out.resize(piece.spillSize);
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n =
            ::pread(spillFd_, out.data() + got, out.size() - got, static_cast<off_t>(piece.spillAt + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

Deflater::Compressor::Compressor() {
    // Negative window bits give raw deflate with no header or trailer, so pieces can be laid end
    // to end. The checksum is computed separately in compress.
    ready = deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::Compressor::~Compressor() {
    if (ready)
        deflateEnd(&z);
}

void Deflater::Compressor::compress(DeflatedPiece& piece) {
    const auto* in = reinterpret_cast<const Bytef*>(piece.text.data());
    piece.raw = piece.text.size();
    // The checksum covers the whole text and is set even when compressing then fails.
    piece.crc =
        static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), in, static_cast<uInt>(piece.text.size())));
    // One compressor and one output buffer per thread, reset for each piece: a fresh compressor's
    // allocations cost more than compressing a small piece.
    outSize = 0;
    if (!ready || deflateReset(&z) != Z_OK) {
        piece.failed = true;
        return;
    }
    // Parameters change only when a piece asks for a different level, and the cached level avoids
    // repeating the call.
    if (piece.level != level) {
        if (deflateParams(&z, piece.level, Z_DEFAULT_STRATEGY) != Z_OK) {
            piece.failed = true;
            return;
        }
        level = piece.level;
    }
    // Priming with the preceding text lets back-references reach into the earlier piece.
    if (!piece.dictionary.empty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(piece.dictionary.data()),
                             static_cast<uInt>(piece.dictionary.size()));
    // deflateBound plus 64 bytes of margin for the sync flush, so a single deflate call can take
    // all the input.
    const std::size_t room = deflateBound(&z, static_cast<uLong>(piece.text.size())) + 64;
    if (scratch.size() < room)
        scratch.resize(room);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(piece.text.size());
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(room);
    const int r = deflate(&z, Z_SYNC_FLUSH);
    // A completely full output buffer counts as failure, since the output may have been cut short.
    piece.failed = (r != Z_OK && r != Z_BUF_ERROR) || z.avail_in != 0 || z.avail_out == 0;
    outSize = room - z.avail_out;
    // Swapping with an empty string frees the dictionary's memory at once.
    std::string().swap(piece.dictionary);
}

std::shared_ptr<DeflatedPiece> Deflater::submit(std::string text, std::string dictionary, int level) {
    auto piece = std::make_shared<DeflatedPiece>();
    piece->level = level;
    piece->text = std::move(text);
    piece->dictionary = std::move(dictionary);
    // Inline path: no other thread exists, so done is set without the lock.
    if (workers_.empty()) {
        here_.compress(*piece);
        store(*piece, here_);
        recycle(std::move(piece->text));
        piece->done = true;
        return piece;
    }
    std::unique_lock lock(mutex_);
    // Blocks the producer until a worker finishes and notifies finished_.
    finished_.wait(lock, [&] { return busy_ < limit_; });
    ++busy_;
    queue_.push_back(piece);
    work_.notify_one();
    return piece;
}

void Deflater::wait(const DeflatedPiece& piece) {
    // Without workers, submit has already completed the piece.
    if (workers_.empty())
        return;
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return piece.done; });
}

void Deflater::run() {
    // Stopping signals go to the saving thread, which knows what to clean up.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Each thread keeps one compressor for its whole life.
    Compressor compressor;
    for (;;) {
        std::shared_ptr<DeflatedPiece> piece;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            piece = std::move(queue_.front());
            queue_.pop_front();
        }
        compressor.compress(*piece);
        store(*piece, compressor);
        recycle(std::move(piece->text));
        {
            std::lock_guard lock(mutex_);
            piece->done = true;
            --busy_;
        }
        // notify_all, because finished_ wakes both wait callers and blocked submit callers.
        finished_.notify_all();
    }
}

void DeflatedText::flush() {
    if (buffer_.empty())
        return;
    // The dictionary is the tail before this piece. For example, a 10 KiB tail and a 30 KiB buffer
    // make a 40 KiB tail, trimmed to its last 32 KiB.
    std::string dictionary = tail_;
    if (buffer_.size() >= kWindow) {
        tail_.assign(buffer_, buffer_.size() - kWindow, kWindow);
    } else {
        tail_ += buffer_;
        if (tail_.size() > kWindow)
            tail_.erase(0, tail_.size() - kWindow);
    }
    size_ += buffer_.size();
    // Capacity is pieceBytes plus a quarter (1 MiB gives 1.25 MiB), leaving room for appends that
    // overshoot before flushIfFull runs. The swap hands the filled text on and leaves the spare as
    // buffer_.
    std::string text = deflater_->spareText(pieceBytes_ + (pieceBytes_ >> 2));
    text.swap(buffer_);
    pieces_.push_back(deflater_->submit(std::move(text), std::move(dictionary), level_));
}

} // namespace darvick::transfer::excel
