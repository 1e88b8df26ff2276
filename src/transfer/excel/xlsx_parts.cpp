/*
 * Captures the rows libxlsxwriter writes for each worksheet, compresses the links added for a
 * sheet, and afterwards splices both into the closed book by rewriting its zip container in place.
 * Each sheet's row file is a stdio stream over CookieAccess. Full chunks go through a bounded
 * queue to one thread, which deflates them into an unnamed temporary file; each sheet's data there
 * is contiguous because a sheet is ended before the next one opens. SheetLinks gathers the
 * <hyperlinks> text and a relationships part, each through a DeflatedText. completeBook then reads
 * the book, rebuilds each affected sheet part from stretches of its own text, the captured rows
 * and the links, adds the relationships parts, and writes a new central directory and end record.
 * CapturedRows::finish and SheetLinks::finish must run before parts() and completeBook.
 */
#include "transfer/excel/xlsx_parts.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace darvick::transfer::excel {

namespace {

// Escapes a value for a double-quoted XML attribute by appending the stretch before each special
// character and then its entity. For example, a&"b becomes a&amp;&quot;b. A newline becomes a
// character reference because XML turns a literal newline inside an attribute into a space.
void appendAttribute(std::string& out, std::string_view value) {
    for (;;) {
        const std::size_t special = value.find_first_of("&<>\"\n");
        // When nothing special is left, special is npos and substr appends the whole remainder
        // before the return.
        out.append(value.substr(0, special));
        if (special == std::string_view::npos)
            return;
        switch (value[special]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // Only a newline can reach this case, since find_first_of searches for just these five
        // characters.
        default:
            out += "&#xA;";
        }
        value.remove_prefix(special + 1);
    }
}

// ---- the zip container (the plain format libxlsxwriter writes below 4 GiB) ----

constexpr std::uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
// Fixed lengths of the zip local header, central directory record and end record, before their
// variable name, extra and comment fields.
constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;

// Zip fields are little-endian, so byte 0 is the least significant.
std::uint16_t get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// One zip entry as found in the central directory.
struct Entry {
    std::string name;
    std::size_t central = 0; // offset of its central directory record in the file
    // The whole record: the fixed 46 bytes plus its name, extra and comment fields.
    std::size_t centralSize = 0;
    std::uint32_t local = 0; // offset of its local header
};

using Bytes = std::vector<unsigned char>;

// A whole sheet part as the library left it (its last rows, its header and its tail: small).
bool inflatePart(const unsigned char* in, std::size_t n, std::uint32_t crcExpected,
                 std::uint32_t sizeExpected, std::string& out) {
    // A declared size above 256 MiB is refused rather than allocated, and the caller then treats
    // the book as unrecognised.
    if (sizeExpected > (256u << 20))
        return false;
    out.resize(sizeExpected);
    z_stream z{};
    // Negative window bits select raw deflate, which is how zip stores entries, with no zlib
    // header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    // The stream must end exactly where the declared size is filled, so a part that is shorter or
    // longer than its header says fails.
    const bool ok = r == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return ok && crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data()),
                       static_cast<uInt>(out.size())) == crcExpected;
}

// Where the library puts a sheet's hyperlinks: after the sheet's data and filter, before its page
// setup. Nothing the library writes inside the sheet data can look like a tag.
std::size_t insertionPoint(std::string_view part) {
    // rfind takes the last occurrence. <printOptions is tried first because it comes before
    // <pageMargins in a sheet. For a part ending in </sheetData><pageMargins .../>, the result is
    // the offset of <pageMargins.
    for (const char* tag : {"<printOptions", "<pageMargins"})
        if (auto p = part.rfind(tag); p != std::string_view::npos)
            return p;
    return std::string_view::npos;
}

// A result that is neither done nor an I/O failure: the book's layout is not one this code
// handles.
BookCompletion unrecognised(std::string why) {
    return {false, false, std::move(why)};
}

// Carries the system's message for errno as the reason.
BookCompletion ioFailure(int err) {
    return {false, true, std::strerror(err)};
}

// Loops over partial writes and retries when a signal interrupts one. A write of zero bytes counts
// as failure so that the loop cannot spin.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        size -= static_cast<std::size_t>(w);
    }
    return true;
}

// O_TMPFILE gives a file with no name in the directory. Where that is not supported, mkostemp
// makes a named file, which is unlinked at once. Either way the data lives only as long as the
// descriptor. TMPDIR is used only when it is an absolute path.
int unnamedTemporaryFile() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = dir + "/darvick-rows-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

} // namespace

// Text compressed as it comes, with its checksum and length; ended either as the last data of its part
// or on a byte boundary, for a stretch in the middle of one that more compressed data follows.
struct DeflatedText {
    // A raw deflate stream with the same parameters that run() uses. Pieces compressed separately
    // can then be joined into one part.
    z_stream z{};
    bool ready = false, failed = false;
    // Text not yet passed to deflate; callers may append to it directly and then call put({}) to
    // apply the threshold.
    std::string pending;
    Bytes out;
    // The checksum and length of all the text fed in, which a zip entry's headers need.
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t raw = 0;

    DeflatedText() {
        ready =
            deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        // A failed init leaves ready false so that the destructor skips deflateEnd, and failed
        // makes compress do nothing.
        failed = !ready;
    }
    ~DeflatedText() {
        if (ready)
            deflateEnd(&z);
    }
    void put(std::string_view text) {
        pending += text;
        // Deflate runs only once 256 KiB has built up, so many small puts cost one deflate call.
        if (pending.size() >= (256u << 10))
            compress(Z_NO_FLUSH);
    }
    void compress(int flush) {
        // The checksum and count are taken before compressing, so they still include this text
        // even when deflate fails.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(pending.data()), static_cast<uInt>(pending.size()));
        raw += pending.size();
        z.next_in = reinterpret_cast<Bytef*>(pending.data());
        z.avail_in = static_cast<uInt>(pending.size());
        while (!failed) {
            const std::size_t at = out.size();
            // Grows the output by a quarter of the input or 64 KiB, whichever is larger, per
            // round. Each round appends after what the earlier rounds produced.
            out.resize(at + std::max<std::size_t>(pending.size() / 4, 64u << 10));
            z.next_out = out.data() + at;
            z.avail_out = static_cast<uInt>(out.size() - at);
            const int r = deflate(&z, flush);
            out.resize(out.size() - z.avail_out);
            // A finish is complete at Z_STREAM_END. Otherwise the round is done when all input is
            // consumed and deflate left spare output room, which means it had nothing more to
            // emit.
            if (flush == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0))
                break;
            // Z_BUF_ERROR only means no progress was possible this round; any other code stops
            // this and every later compress call.
            if (r != Z_OK && r != Z_BUF_ERROR)
                failed = true;
        }
        pending.clear();
    }
};

// ---- captured rows ----

struct CapturedRows::Sheet {
    // Gives the cookie callbacks access to chunk_ and handOver.
    CapturedRows* owner = nullptr;
    std::uint32_t number = 0;
    FILE* file = nullptr;
    // Holds the bytes after the last handover. After a rewind, the library reads back what is
    // here.
    std::string pending;       // written and not handed over
    std::uint64_t written = 0; // all the library wrote
    std::size_t readAt = 0;    // when the library reads back
    // reading turns on at a rewind, after which writes are refused and reads serve pending. closed
    // records the library's fclose so that nothing closes the stream twice. ended stops any
    // further handovers.
    bool reading = false, closed = false, ended = false;
    // The compressing thread's, read by others only after finish().
    z_stream z{};
    // started means the deflate state exists. synced means it was sync-flushed and released.
    bool started = false, synced = false;
    uLong crc = 0;
    // Uncompressed bytes, the start of this sheet's compressed data in the temporary file, and its
    // compressed length.
    std::uint64_t raw = 0, offset = 0, size = 0;
};

struct CapturedRows::Queue {
    // One handover: a chunk of text, or with last set, the end of the sheet, which normally
    // carries no text.
    struct Job {
        Sheet* sheet;
        std::string text;
        bool last;
    };
    std::mutex mutex;
    // ready wakes the compressing thread for a job or for done; space wakes producers blocked on a
    // full queue.
    std::condition_variable ready, space;
    std::deque<Job> jobs;
    bool done = false;
    std::thread thread;
};

// The library's writes, reads and rewinds on a sheet's row file.
struct CookieAccess {
    // Appends to pending and hands over a full chunk. Returning 0 for writes after the rewind
    // makes stdio treat them as failed.
    static ssize_t write(void* cookie, const char* data, std::size_t size) {
        auto& s = *static_cast<CapturedRows::Sheet*>(cookie);
        if (s.reading)
            return 0;
        s.pending.append(data, size);
        s.written += size;
        if (!s.ended && s.pending.size() >= s.owner->chunk_)
            s.owner->handOver(s, false);
        return static_cast<ssize_t>(size);
    }
    static ssize_t read(void* cookie, char* data, std::size_t size) {
        auto& s = *static_cast<CapturedRows::Sheet*>(cookie);
        if (!s.reading)
            return 0;
        // Serves at most what is left between readAt and the end of pending. At the end it returns
        // 0, which stdio takes as end of file.
        const std::size_t n = std::min(size, s.pending.size() - s.readAt);
        std::memcpy(data, s.pending.data() + s.readAt, n);
        s.readAt += n;
        return static_cast<ssize_t>(n);
    }
    // Only a rewind to the start and a query of the current position are supported; any other seek
    // fails with -1.
    static int seek(void* cookie, off64_t* position, int whence) {
        auto& s = *static_cast<CapturedRows::Sheet*>(cookie);
        if (whence == SEEK_SET && *position == 0) {
            // Back to the start: what the library reads is what it has not handed over.
            s.reading = true;
            s.readAt = 0;
            return 0;
        }
        if (whence == SEEK_CUR && *position == 0) {
            *position = static_cast<off64_t>(s.reading ? s.readAt : s.written);
            return 0;
        }
        return -1;
    }
    static int close(void* cookie) {
        // Sheet records outlive their streams, so this only marks the stream as closed.
        static_cast<CapturedRows::Sheet*>(cookie)->closed = true;
        return 0;
    }
};

// A chunk of at least 1 byte, so that 0 hands over on every write instead of never.
CapturedRows::CapturedRows(std::size_t chunkBytes) : chunk_(std::max<std::size_t>(chunkBytes, 1)) {}

CapturedRows::~CapturedRows() {
    // Discards queued work and joins the thread before the sheets are touched, because the thread
    // uses them.
    stop(true);
    for (Sheet& s : sheets_) {
        if (s.file && !s.closed)
            std::fclose(s.file);
        // A deflate state that was started but never reached its sync flush still needs its memory
        // released.
        if (s.started && !s.synced)
            deflateEnd(&s.z);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

FILE* CapturedRows::open(std::uint32_t number) {
    // The temporary file and thread are made at the first sheet. If the file cannot be made,
    // nullptr is returned and no thread starts.
    if (!queue_) {
        fd_ = unnamedTemporaryFile();
        if (fd_ < 0)
            return nullptr;
        queue_ = std::make_unique<Queue>();
        queue_->thread = std::thread([this] { run(); });
    }
    // Ends the previous sheet before this one can write, so the thread sees each sheet's jobs
    // together and its compressed data lies in one run of the file.
    endSheet();
    Sheet& s = sheets_.emplace_back();
    s.owner = this;
    s.number = number;
    // Reserves a chunk plus the 64 KiB stdio buffer below, so a flush that crosses the threshold
    // fits without growing.
    s.pending.reserve(chunk_ + (64u << 10));
    cookie_io_functions_t io{CookieAccess::read, CookieAccess::write, CookieAccess::seek,
                             CookieAccess::close};
    s.file = fopencookie(&s, "w+", io);
    if (!s.file) {
        // Marked ended so that endSheet does not flush or hand over a stream that does not exist.
        s.ended = true;
        return nullptr;
    }
    std::setvbuf(s.file, nullptr, _IOFBF, 64u << 10);
    return s.file;
}

void CapturedRows::endSheet() {
    if (sheets_.empty() || sheets_.back().ended)
        return;
    Sheet& s = sheets_.back();
    // The library's buffer first: what it holds was written before the end.
    std::fflush(s.file);
    s.ended = true;
    handOver(s, true);
}

void CapturedRows::handOver(Sheet& sheet, bool last) {
    std::string text;
    // A final handover moves no text: what is left in pending stays there for the library to read
    // back after its rewind.
    if (!last) {
        text = std::move(sheet.pending);
        sheet.pending.clear();
        sheet.pending.reserve(chunk_ + (64u << 10));
    }
    std::unique_lock lock(queue_->mutex);
    // Blocks while three jobs are waiting, which bounds memory to about three chunks. Once done is
    // set, the wait ends at once.
    queue_->space.wait(lock, [&] { return queue_->jobs.size() < 3 || queue_->done; });
    queue_->jobs.push_back({&sheet, std::move(text), last});
    queue_->ready.notify_one();
}

void CapturedRows::run() {
    std::vector<unsigned char> out(1u << 16);
    for (;;) {
        Queue::Job job;
        {
            std::unique_lock lock(queue_->mutex);
            queue_->ready.wait(lock, [&] { return !queue_->jobs.empty() || queue_->done; });
            // Returns only when the queue is empty and done is set, so stop(false) lets every
            // queued job finish first.
            if (queue_->jobs.empty())
                return;
            job = std::move(queue_->jobs.front());
            queue_->jobs.pop_front();
        }
        // Each pop makes room, so one waiting producer is woken.
        queue_->space.notify_one();
        Sheet& s = *job.sheet;
        // After a failure, jobs are still popped so that producers do not block. An end for a
        // sheet with nothing handed over is dropped; the sheet never becomes synced, and parts()
        // leaves it out.
        if (failed_ || (job.last && !s.started))
            continue;
        if (!s.started) {
            if (deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
                Z_OK) {
                failed_ = true;
                continue;
            }
            s.started = true;
            s.crc = crc32(0, nullptr, 0);
            // The sheet's data starts at the current end of the file; see open() for why it stays
            // contiguous.
            s.offset = fileSize_;
        }
        s.crc =
            crc32(s.crc, reinterpret_cast<const Bytef*>(job.text.data()), static_cast<uInt>(job.text.size()));
        s.raw += job.text.size();
        s.z.next_in = reinterpret_cast<Bytef*>(job.text.data());
        s.z.avail_in = static_cast<uInt>(job.text.size());
        // A sheet ends with a sync flush, not a finish. Its data then stops on a byte boundary
        // with no final block, so completeBook can follow it with the library's remaining text
        // compressed separately.
        const int flush = job.last ? Z_SYNC_FLUSH : Z_NO_FLUSH;
        for (;;) {
            s.z.next_out = out.data();
            s.z.avail_out = static_cast<uInt>(out.size());
            const int r = deflate(&s.z, flush);
            const std::size_t got = out.size() - s.z.avail_out;
            if ((r != Z_OK && r != Z_BUF_ERROR) || !writeAll(fd_, out.data(), got)) {
                failed_ = true;
                break;
            }
            fileSize_ += got;
            s.size += got;
            // The job is done once its input is consumed and deflate did not fill the buffer; a
            // full buffer may mean more output is waiting.
            if (s.z.avail_out != 0 && s.z.avail_in == 0)
                break;
        }
        if (job.last) {
            deflateEnd(&s.z);
            s.synced = true;
        }
    }
}

void CapturedRows::stop(bool discard) {
    if (!queue_)
        return;
    {
        // The flag is set under the lock so that neither wait can miss it.
        std::lock_guard lock(queue_->mutex);
        if (discard)
            queue_->jobs.clear();
        queue_->done = true;
    }
    queue_->ready.notify_one();
    // Every producer blocked in handOver is woken, because done releases them all.
    queue_->space.notify_all();
    if (queue_->thread.joinable())
        queue_->thread.join();
}

bool CapturedRows::finish() {
    // The last sheet is ended here, since no later open() ends it.
    endSheet();
    stop(false);
    for (Sheet& s : sheets_)
        if (s.file && !s.closed) {
            std::fclose(s.file);
            s.file = nullptr;
        }
    // A sheet whose compression was started but never synced cannot be spliced, so the whole
    // capture is reported as failed.
    for (const Sheet& s : sheets_)
        if (s.started && !s.synced)
            failed_ = true;
    return !failed_;
}

std::vector<CapturedRows::Part> CapturedRows::parts() const {
    std::vector<Part> out;
    for (const Sheet& s : sheets_)
        if (s.synced && s.raw > 0)
            out.push_back({s.number, s.offset, s.size, s.raw, static_cast<std::uint32_t>(s.crc)});
    return out;
}

SheetLinks::SheetLinks(std::uint32_t sheetNumber) : sheet_(sheetNumber) {}

SheetLinks::~SheetLinks() = default;
SheetLinks::SheetLinks(SheetLinks&&) noexcept = default;
SheetLinks& SheetLinks::operator=(SheetLinks&&) noexcept = default;

void SheetLinks::add(std::uint32_t row0, std::uint16_t col0, std::string_view url) {
    // The compressors are created together, so either both exist or neither does.
    if (!elements_) {
        // Most sheets have no links: their compressors are made at the first.
        elements_ = std::make_unique<DeflatedText>();
        relationships_ = std::make_unique<DeflatedText>();
        elements_->put("<hyperlinks>");
        relationships_->put(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    }
    char ref[LXW_MAX_CELL_NAME_LENGTH];
    // Converts the zero-based row and column to an A1 reference: row0 2 and col0 1 give B3.
    lxw_rowcol_to_cell(ref, row0, col0);
    ++count_;
    char id[24];
    // Ids follow the link count from rId1. For example, the third link gets rId3, and the same id
    // appears in the element and in the relationship that match.
    const int idSize = std::snprintf(id, sizeof id, "rId%zu", count_);
    const std::string_view rid(id, static_cast<std::size_t>(idSize));
    std::string& e = elements_->pending;
    e += "<hyperlink ref=\"";
    e += ref;
    e += "\" r:id=\"";
    e += rid;
    e += "\"/>";
    // The text is appended to pending directly above; put({}) only applies the compression
    // threshold.
    elements_->put({});
    std::string& r = relationships_->pending;
    r += "<Relationship Id=\"";
    r += rid;
    r +=
        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"";
    // Escaping matters because the URL becomes a Target attribute value.
    appendAttribute(r, url);
    r += "\" TargetMode=\"External\"/>";
    relationships_->put({});
}

// The elements end with a sync flush because they sit in the middle of the sheet part's stream.
// The relationships part is a whole zip entry, so it is finished. finished_ makes a second call do
// nothing.
bool SheetLinks::finish() {
    if (!finished_ && elements_) {
        elements_->put("</hyperlinks>");
        elements_->compress(Z_SYNC_FLUSH);
        relationships_->put("</Relationships>");
        relationships_->compress(Z_FINISH);
        finished_ = true;
    }
    return complete();
}

bool SheetLinks::complete() const {
    // A sheet with no links counts as complete even though nothing was finished.
    return count_ == 0 || (finished_ && !elements_->failed && !relationships_->failed);
}

// Dereferences the compressors, so this may be called only after a link was added, which is why
// callers check size() first.
SheetLinks::Packed SheetLinks::elements() const {
    return {elements_->out, static_cast<std::uint32_t>(elements_->crc), elements_->raw};
}

SheetLinks::Packed SheetLinks::relationships() const {
    return {relationships_->out, static_cast<std::uint32_t>(relationships_->crc), relationships_->raw};
}

// Splices the captured rows and links into the book at path. The whole file is read, the new
// layout is planned as a list of pieces, and the pieces are written back over the same descriptor,
// which is then truncated to the new length. rowsFd is the file the captured rows were compressed
// into.
BookCompletion completeBook(const std::string& path, const std::vector<SheetAdditions>& sheets, int rowsFd) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return ioFailure(errno);
    // Closes the book's descriptor on every return path.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return ioFailure(errno);
    Bytes file(static_cast<std::size_t>(st.st_size));
    for (std::size_t done = 0; done < file.size();) {
        const ssize_t r = ::pread(fd, file.data() + done, file.size() - done, static_cast<off_t>(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r < 0 ? ioFailure(errno) : unrecognised("short read");
        done += static_cast<std::size_t>(r);
    }

    // The end record, then the central directory it points to.
    if (file.size() < kEndSize)
        return unrecognised("no end record");
    // Searches backward for the end record signature, no further than the longest comment (0xFFFF
    // bytes) allows.
    std::size_t end = file.size() - kEndSize;
    while (get32(&file[end]) != kEndSig) {
        if (end == 0 || file.size() - end > kEndSize + 0xFFFF)
            return unrecognised("no end record");
        --end;
    }
    const unsigned char* e = &file[end];
    const std::uint16_t count = get16(e + 10);
    const std::uint32_t cdSize = get32(e + 12), cdOffset = get32(e + 16);
    // Rejects books split across disks, books with zip64 markers, and books whose central
    // directory is not directly before the end record.
    if (get16(e + 4) != 0 || get16(e + 6) != 0 || get16(e + 8) != count || count == 0xFFFF ||
        cdOffset == 0xFFFFFFFF || std::size_t{cdOffset} + cdSize != end)
        return unrecognised("unexpected end record");
    std::vector<Entry> entries;
    // Local offsets must increase, so an entry's header and data run up to the next entry's local
    // header.
    for (std::size_t p = cdOffset; entries.size() < count;) {
        if (p + kCentralSize > end || get32(&file[p]) != kCentralSig)
            return unrecognised("unexpected central record");
        const unsigned char* c = &file[p];
        Entry en;
        en.central = p;
        en.centralSize = kCentralSize + get16(c + 28) + get16(c + 30) + get16(c + 32);
        en.local = get32(c + 42);
        en.name.assign(reinterpret_cast<const char*>(c + kCentralSize), get16(c + 28));
        // 0xFFFFFFFF in a size or offset means zip64 values, which are not handled.
        if (get32(c + 20) == 0xFFFFFFFF || get32(c + 24) == 0xFFFFFFFF || en.local == 0xFFFFFFFF ||
            p + en.centralSize > end || (entries.size() > 0 && en.local <= entries.back().local))
            return unrecognised("unexpected central record");
        entries.push_back(std::move(en));
        p += entries.back().centralSize;
    }

    // The new file as a list of pieces: stretches of the old one and new bytes. The old file is in
    // memory, so the new one can be written over it.
    struct Piece {
        const unsigned char* data; // or, when null, a stretch of rowsFd
        std::size_t size;
        std::uint64_t from = 0;
    };
    std::vector<Piece> pieces;
    // A deque's push_back keeps existing elements in place, so the pointers held in pieces stay
    // valid.
    std::deque<Bytes> made; // stable addresses
    std::size_t size = 0;
    auto emit = [&](const unsigned char* data, std::size_t n, std::uint64_t from = 0) {
        pieces.push_back({data, n, from});
        size += n;
    };
    auto emitMade = [&](Bytes bytes) {
        made.push_back(std::move(bytes));
        emit(made.back().data(), made.back().size());
    };
    Bytes central;
    std::uint16_t written = 0;
    std::size_t placed = 0;
    // The new file's offset of its first changed byte. Everything before it is copied from the old
    // file at the same offset, so it is not written again.
    std::size_t firstChange = SIZE_MAX;
    // Any bytes before the first local header are kept.
    emit(file.data(), entries.empty() ? cdOffset : entries.front().local);

    // A relationships part for each linked sheet, where the library would put it: after the styles.
    auto addRelationships = [&](const Entry& model) -> bool {
        for (const SheetAdditions& a : sheets) {
            if (!a.links || a.links->size() == 0)
                continue;
            const SheetLinks& s = *a.links;
            const std::string name = "xl/worksheets/_rels/sheet" + std::to_string(s.sheet()) + ".xml.rels";
            const SheetLinks::Packed part = s.relationships();
            const Bytes& data = part.data;
            const std::uint32_t crc = part.crc;
            // Sizes are limited to 0xFFFFFFFE so that none can read as the zip64 marker.
            if (!s.complete() || part.raw > 0xFFFFFFFEu || data.size() > 0xFFFFFFFEu)
                return false;
            // Inserting a part shifts everything after it, so the first change can be no later
            // than here.
            firstChange = std::min(firstChange, size);
            const std::size_t localAt = size;
            Bytes local(file.begin() + static_cast<std::ptrdiff_t>(model.local),
                        file.begin() + static_cast<std::ptrdiff_t>(model.local + kLocalSize));
            put32(&local[14], crc);
            put32(&local[18], static_cast<std::uint32_t>(data.size()));
            put32(&local[22], static_cast<std::uint32_t>(part.raw));
            put16(&local[26], static_cast<std::uint16_t>(name.size()));
            put16(&local[28], 0);
            local.insert(local.end(), name.begin(), name.end());
            emitMade(std::move(local));
            emit(data.data(), data.size());
            unsigned char rec[kCentralSize];
            std::memcpy(rec, &file[model.central], kCentralSize);
            put32(rec + 16, crc);
            put32(rec + 20, static_cast<std::uint32_t>(data.size()));
            put32(rec + 24, static_cast<std::uint32_t>(part.raw));
            put16(rec + 28, static_cast<std::uint16_t>(name.size()));
            put16(rec + 30, 0);
            put16(rec + 32, 0);
            put32(rec + 42, static_cast<std::uint32_t>(localAt));
            central.insert(central.end(), rec, rec + kCentralSize);
            central.insert(central.end(), name.begin(), name.end());
            ++written;
        }
        return true;
    };

    bool relationshipsAdded = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& en = entries[i];
        // An entry ends where the next one's local header starts, or for the last entry, where the
        // central directory starts.
        const std::size_t next = i + 1 < entries.size() ? entries[i + 1].local : cdOffset;
        if (en.local + kLocalSize > next || get32(&file[en.local]) != kLocalSig)
            return unrecognised("unexpected local header");
        const unsigned char* l = &file[en.local];
        // The local name and extra lengths may differ from the central ones, so the local header's
        // own length is used.
        const std::size_t header = kLocalSize + get16(l + 26) + get16(l + 28);
        unsigned char rec[kCentralSize];
        std::memcpy(rec, &file[en.central], kCentralSize);
        // The entry keeps its central record, with its local offset moved to where it now starts.
        put32(rec + 42, static_cast<std::uint32_t>(size));

        const SheetAdditions* add = nullptr;
        // A sheet is matched only when it has something to add; the later match wins if a sheet is
        // listed twice.
        for (const SheetAdditions& a : sheets)
            if (((a.links && a.links->size() > 0) || a.rows) &&
                en.name == "xl/worksheets/sheet" + std::to_string(a.sheet) + ".xml")
                add = &a;
        if (add) {
            const std::uint32_t csize = get32(&file[en.central + 20]);
            // Bit 3 of the flags puts sizes in a data descriptor after the data, and only deflate
            // can be joined to the stretches, so either case is refused.
            if (get16(l + 6) & 8 || get16(l + 8) != Z_DEFLATED || en.local + header + csize > next)
                return unrecognised("unexpected sheet part");
            std::string part;
            if (!inflatePart(&file[en.local + header], csize, get32(&file[en.central + 16]),
                             get32(&file[en.central + 24]), part))
                return unrecognised("sheet part not understood");
            const std::string_view text(part);
            // The captured rows go first in the sheet data, before the rows the library kept.
            constexpr std::string_view kData = "<sheetData>";
            // Without captured rows the split is 0. With them, the split falls just after
            // <sheetData>, so the captured rows, which the library wrote before the rows it kept,
            // come first in the sheet data.
            const std::size_t rowsAt = add->rows ? text.find(kData) : 0;
            if (rowsAt == std::string_view::npos)
                return unrecognised("sheet data not found");
            const std::size_t split = add->rows ? rowsAt + kData.size() : 0;
            const bool linked = add->links && add->links->size() > 0;
            if (linked && !add->links->complete())
                return unrecognised("links not compressed");
            std::size_t linksAt = text.size();
            // The links must come after the rows. A sheet with no links uses the text's end,
            // leaving an empty stretch there.
            if (linked && ((linksAt = insertionPoint(text)) == std::string_view::npos || linksAt < split))
                return unrecognised("no place for the links");

            // The part as stretches of text to compress and stretches compressed already (the rows, the
            // links), each of which the text before it is flushed up to.
            struct Stretch {
                std::string_view text;
                const Bytes* data = nullptr; // compressed, in memory
                bool inRows = false;         // compressed, in rowsFd
                std::uint64_t from = 0, size = 0, raw = 0;
                std::uint32_t crc = 0;
            };
            // In order: the text up to the split, the captured rows, the text up to the links, the
            // link elements, then the rest. Stretches for missing additions are simply left out.
            std::vector<Stretch> stretches{{text.substr(0, split)}};
            if (add->rows)
                stretches.push_back(
                    {{}, nullptr, true, add->rows->offset, add->rows->size, add->rows->raw, add->rows->crc});
            stretches.push_back({text.substr(split, linksAt - split)});
            if (linked) {
                const SheetLinks::Packed e = add->links->elements();
                stretches.push_back({{}, &e.data, false, 0, e.data.size(), e.raw, e.crc});
            }
            stretches.push_back({text.substr(linksAt)});

            // Checksum, uncompressed and compressed totals of the whole new part, built stretch by
            // stretch.
            uLong crc = crc32(0, nullptr, 0);
            std::uint64_t raw = 0, packed = 0;
            std::vector<Piece> body;
            std::unique_ptr<DeflatedText> run; // the text since the last compressed stretch
            auto compressRun = [&](int mode) {
                if (!run)
                    run = std::make_unique<DeflatedText>();
                run->compress(mode);
                if (run->failed)
                    return false;
                // crc32_combine gives the checksum of two texts joined, using the second text's
                // length, so the part is never hashed again.
                crc = crc32_combine(crc, run->crc, static_cast<z_off_t>(run->raw));
                raw += run->raw;
                packed += run->out.size();
                // The output moves into made, whose addresses stay stable, before the compressor
                // is dropped.
                made.push_back(std::move(run->out));
                body.push_back({made.back().data(), made.back().size()});
                run.reset();
                return true;
            };
            for (const Stretch& st : stretches) {
                if (!st.data && !st.inRows) {
                    if (!run)
                        run = std::make_unique<DeflatedText>();
                    run->put(st.text);
                    continue;
                }
                // Text before a compressed stretch is sync-flushed so that it ends on a byte
                // boundary without a final block, and the stretch's data can follow it directly.
                if (run && !compressRun(Z_SYNC_FLUSH))
                    return unrecognised("sheet part not compressed");
                crc = crc32_combine(crc, st.crc, static_cast<z_off_t>(st.raw));
                raw += st.raw;
                packed += st.size;
                body.push_back(
                    {st.data ? st.data->data() : nullptr, static_cast<std::size_t>(st.size), st.from});
            }
            // Runs even when the tail text is empty: the finish writes the final block that ends
            // the whole joined stream.
            if (!compressRun(Z_FINISH))
                return unrecognised("sheet part not compressed");
            if (raw > 0xFFFFFFFEu || packed > 0xFFFFFFFEu)
                return unrecognised("sheet part too large");
            firstChange = std::min(firstChange, size);
            // The local header keeps its name and extra fields; only the checksum and sizes
            // change.
            Bytes local(l, l + header);
            put32(&local[14], static_cast<std::uint32_t>(crc));
            put32(&local[18], static_cast<std::uint32_t>(packed));
            put32(&local[22], static_cast<std::uint32_t>(raw));
            emitMade(std::move(local));
            put32(rec + 16, static_cast<std::uint32_t>(crc));
            put32(rec + 20, static_cast<std::uint32_t>(packed));
            put32(rec + 24, static_cast<std::uint32_t>(raw));
            for (const Piece& piece : body)
                emit(piece.data, piece.size, piece.from);
            ++placed;
        } else {
            // An unchanged entry is kept byte for byte, header, data and any descriptor, at its
            // possibly new offset.
            emit(l, next - en.local);
        }
        central.insert(central.end(), rec, rec + kCentralSize);
        central.insert(central.end(), file.begin() + static_cast<std::ptrdiff_t>(en.central + kCentralSize),
                       file.begin() + static_cast<std::ptrdiff_t>(en.central + en.centralSize));
        ++written;
        // The relationships parts go once, just after xl/styles.xml.
        if (!relationshipsAdded && en.name == "xl/styles.xml") {
            if (!addRelationships(en))
                return unrecognised("relationships not compressed");
            relationshipsAdded = true;
        }
    }
    std::size_t wanted = 0;
    for (const SheetAdditions& a : sheets)
        wanted += (a.links && a.links->size() > 0) || a.rows ? 1 : 0;
    // Every sheet with additions must have been found. If the book has no styles part, the
    // relationships parts go after the last entry, which then serves as their model.
    if (placed != wanted || (!relationshipsAdded && !entries.empty() && !addRelationships(entries.back())))
        return unrecognised("sheet part missing");
    // An entry count of 0xFFFF would read as a zip64 marker.
    if (size > 0xFFFFFFFEu || written == 0xFFFF)
        return unrecognised("book too large");

    unsigned char endRecord[kEndSize];
    std::memcpy(endRecord, e, kEndSize);
    put16(endRecord + 8, written);
    put16(endRecord + 10, written);
    put32(endRecord + 12, static_cast<std::uint32_t>(central.size()));
    // The central directory starts where the pieces end so far.
    put32(endRecord + 16, static_cast<std::uint32_t>(size));
    emit(central.data(), central.size());
    emit(endRecord, kEndSize);
    // Keeps the old end record's comment.
    emit(file.data() + end + kEndSize, file.size() - end - kEndSize);

    // What comes before the first change is already in the file.
    std::size_t at = 0;
    Bytes copy;
    // The old file is wholly in memory, so writing over it in place cannot lose bytes still to be
    // copied.
    for (const Piece& piece : pieces) {
        if (!piece.data) {
            // Rows from the compressing thread's file: copied by the system where it can, else a stretch
            // at a time.
            std::size_t done = 0;
            while (done < piece.size) {
                loff_t in = static_cast<loff_t>(piece.from + done), out = static_cast<loff_t>(at + done);
                // Copies inside the kernel through explicit offsets. Any error or zero return
                // leaves the rest to the read-and-write loop below.
                const ssize_t n = ::copy_file_range(rowsFd, &in, fd, &out, piece.size - done, 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            // The buffer is at most 256 KiB and never larger than what is left to copy.
            copy.resize(std::min<std::size_t>(piece.size - done, 256u << 10));
            while (done < piece.size) {
                const std::size_t n = std::min(copy.size(), piece.size - done);
                const ssize_t r = ::pread(rowsFd, copy.data(), n, static_cast<off_t>(piece.from + done));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    return r < 0 ? ioFailure(errno) : unrecognised("rows missing");
                for (std::size_t w = 0; w < static_cast<std::size_t>(r);) {
                    const ssize_t k = ::pwrite(fd, copy.data() + w, static_cast<std::size_t>(r) - w,
                                               static_cast<off_t>(at + done + w));
                    if (k < 0 && errno == EINTR)
                        continue;
                    // A write of zero bytes is reported as lack of space.
                    if (k <= 0)
                        return ioFailure(k < 0 ? errno : ENOSPC);
                    w += static_cast<std::size_t>(k);
                }
                done += static_cast<std::size_t>(r);
            }
            at += piece.size;
            continue;
        }
        // Bytes before firstChange already hold the same values, so only the part of the piece
        // past it is written.
        std::size_t skip = at < firstChange ? std::min(piece.size, firstChange - at) : 0;
        for (std::size_t done = skip; done < piece.size;) {
            const ssize_t w =
                ::pwrite(fd, piece.data + done, piece.size - done, static_cast<off_t>(at + done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return ioFailure(w < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(w);
        }
        at += piece.size;
    }
    // Cuts off whatever lies past the new end when the new book is shorter than the old one.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return ioFailure(errno);
    return {true, false, {}};
}

} // namespace darvick::transfer::excel
