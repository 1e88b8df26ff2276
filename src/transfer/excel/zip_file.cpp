/*
 * Writes a zip archive to a descriptor in a single pass. Each part gets a local header, its data
 * and, for deflated parts, a data descriptor after the data. An Entry remembering the part's
 * offset, sizes and checksum is kept for the central directory that finish() writes last. Output
 * goes through one buffer that is flushed in large writes, and offset_ counts every byte put, so
 * entry offsets stay consistent even after a write error. The first error is kept in error_ and
 * stops further writing, and finish() reports it; zip64 fields appear only where a size, offset or
 * count reaches zip64From_.
 */
#include "transfer/excel/zip_file.h"

#include <cerrno>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace darvick::transfer::excel {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50, kDescriptorSig = 0x08074b50, kCentralSig = 0x02014b50,
                        kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50, kEndSig = 0x06054b50;
// Written into a 32-bit field to say that the real value is in the zip64 extra field.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kFlags = 0x0008; // sizes and checksum follow the data
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01: the same bytes on every save
// An empty final block closes the stream the sync-flushed pieces leave open.
constexpr unsigned char kFinalBlock[2] = {0x03, 0x00};

} // namespace

void ZipFile::flush() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    // Loops because write may take only part of the buffer. EINTR retries, and a write of zero
    // bytes counts as EIO so the loop cannot spin.
    while (left > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Cleared on failure too, so a failed file does not keep growing the buffer.
    buffer_.clear();
}

void ZipFile::put(const void* data, std::size_t size) {
    // Counted before the error check, so offsets keep describing the intended layout after a
    // failure.
    offset_ += size;
    if (error_ != 0)
        return;
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= kBufferBytes)
        flush();
}

void ZipFile::put16(std::uint16_t v) {
    // Zip fields are little-endian, and wider values are built from 16-bit halves, low half first.
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    put(b, 2);
}

void ZipFile::put32(std::uint32_t v) {
    put16(static_cast<std::uint16_t>(v));
    put16(static_cast<std::uint16_t>(v >> 16));
}

void ZipFile::put64(std::uint64_t v) {
    put32(static_cast<std::uint32_t>(v));
    put32(static_cast<std::uint32_t>(v >> 32));
}

void ZipFile::add(std::string_view name, std::initializer_list<const DeflatedText*> texts) {
    addTexts(name, texts);
}

void ZipFile::add(std::string_view name, const std::vector<const DeflatedText*>& texts) {
    addTexts(name, texts);
}

void ZipFile::addStored(std::string_view name, std::string_view text) {
    Entry e;
    e.name = std::string(name);
    e.offset = offset_;
    e.stored = true;
    e.crc = static_cast<std::uint32_t>(crc32(
        crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    e.raw = e.compressed = text.size();
    // Sizes in the local header: a stored part is read without a data descriptor.
    put32(kLocalSig);
    // Version 1.0, no flags, method 0 (stored); the size fields are 32-bit and there is no zip64
    // extra field.
    put16(10);
    put16(0);
    put16(0);
    put16(0);
    put16(kDosDate);
    put32(e.crc);
    put32(static_cast<std::uint32_t>(e.compressed));
    put32(static_cast<std::uint32_t>(e.raw));
    put16(static_cast<std::uint16_t>(name.size()));
    put16(0);
    put(name.data(), name.size());
    put(text.data(), text.size());
    entries_.push_back(std::move(e));
}

template <class Texts> void ZipFile::addTexts(std::string_view name, const Texts& texts) {
    Entry e;
    e.name = std::string(name);
    e.offset = offset_;
    // Readers that stream learn from the local header whether the sizes after the data are zip64, so
    // that is settled from the most the text can come to once deflated.
    std::uint64_t raw = 0, pieces = 0;
    for (const DeflatedText* text : texts) {
        raw += text->size();
        pieces += text->pieces().size();
    }
    // Upper bound on the deflated size: raw plus raw/4096 and raw/16384, plus 64 bytes per piece
    // and 64 more. For 1,048,576 raw bytes in 4 pieces this is 1,048,576 + 256 + 64 + 320 =
    // 1,049,216.
    e.big = raw + (raw >> 12) + (raw >> 14) + 64 * (pieces + 1) >= zip64From_;
    put32(kLocalSig);
    // 45 is the version needed to read zip64, 20 is plain deflate.
    put16(e.big ? 45 : 20);
    put16(kFlags);
    put16(kDeflated);
    put16(0);
    put16(kDosDate);
    // Checksum and sizes are zero here because flag bit 3 puts them in the descriptor after the
    // data.
    put32(0);
    put32(0);
    put32(0);
    put16(static_cast<std::uint16_t>(name.size()));
    put16(e.big ? 20 : 0);
    put(name.data(), name.size());
    // A local zip64 extra field holds both sizes, so two 8-byte fields are written, left at zero
    // since the descriptor carries the real values.
    if (e.big) {
        put16(0x0001);
        put16(16);
        put64(0);
        put64(0);
    }
    const std::uint64_t dataStart = offset_;
    uLong crc = crc32(0, nullptr, 0);
    std::vector<unsigned char> spilled;
    for (const DeflatedText* text : texts)
        for (const auto& piece : text->pieces()) {
            // Blocks until the piece is compressed, then copies pieces in order. A spilled piece
            // is read back into one reused buffer.
            text->deflater().wait(*piece);
            if (piece->failed && error_ == 0)
                error_ = ENOMEM;
            if (!piece->spilled) {
                put(piece->out.data(), piece->out.size());
            } else if (text->deflater().read(*piece, spilled)) {
                put(spilled.data(), spilled.size());
            } else if (error_ == 0) {
                error_ = errno;
            }
            // The entry's checksum is combined from each piece's checksum and raw length, so no
            // text is scanned again here.
            crc = crc32_combine(crc, piece->crc, static_cast<z_off_t>(piece->raw));
            e.raw += piece->raw;
        }
    put(kFinalBlock, sizeof kFinalBlock);
    e.crc = static_cast<std::uint32_t>(crc);
    // Includes the closing empty block.
    e.compressed = offset_ - dataStart;
    put32(kDescriptorSig);
    put32(e.crc);
    if (!e.big && (e.compressed >= zip64From_ || e.raw >= zip64From_) && error_ == 0)
        error_ = EFBIG; // beyond the bound deflate keeps to: never written as a wrong book
    if (e.big) {
        put64(e.compressed);
        put64(e.raw);
    } else {
        put32(static_cast<std::uint32_t>(e.compressed));
        put32(static_cast<std::uint32_t>(e.raw));
    }
    entries_.push_back(std::move(e));
}

void ZipFile::add(std::string_view name, std::string_view text) {
    // Small parts are compressed here rather than queued behind a sheet's pieces.
    Deflater here(0);
    // Both live only for this call, and addTexts waits on every piece before it returns, so
    // nothing they own is touched afterwards.
    DeflatedText whole(here, text.size() + 1);
    whole.append(text);
    whole.flush();
    add(name, {&whole});
}

bool ZipFile::finish() {
    const std::uint64_t centralStart = offset_;
    for (const Entry& e : entries_) {
        // A field goes to the zip64 extra only when it reaches the bound, in the order
        // uncompressed size, compressed size, local offset. For example, a large offset alone
        // gives an 8-byte extra.
        const bool bigRaw = e.raw >= zip64From_, bigCompressed = e.compressed >= zip64From_,
                   farOff = e.offset >= zip64From_;
        const std::uint16_t extra =
            static_cast<std::uint16_t>((bigRaw ? 8 : 0) + (bigCompressed ? 8 : 0) + (farOff ? 8 : 0));
        put32(kCentralSig);
        put16(extra ? 45 : e.stored ? 10 : 20);
        put16(extra ? 45 : e.stored ? 10 : 20);
        put16(e.stored ? 0 : kFlags);
        put16(e.stored ? 0 : kDeflated);
        put16(0);
        put16(kDosDate);
        put32(e.crc);
        put32(bigCompressed ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.compressed));
        put32(bigRaw ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.raw));
        put16(static_cast<std::uint16_t>(e.name.size()));
        // Plus 4 for the extra field's header id and length.
        put16(extra ? static_cast<std::uint16_t>(extra + 4) : 0);
        // File comment length, starting disk and internal attributes, then the 32-bit external
        // attributes, all zero.
        put16(0);
        put16(0);
        put16(0);
        put32(0);
        put32(farOff ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.offset));
        put(e.name.data(), e.name.size());
        if (extra) {
            put16(0x0001);
            put16(extra);
            if (bigRaw)
                put64(e.raw);
            if (bigCompressed)
                put64(e.compressed);
            if (farOff)
                put64(e.offset);
        }
    }
    const std::uint64_t centralSize = offset_ - centralStart;
    // A count of 0xFFFF is itself the marker value, so 65,535 entries already need the zip64
    // record.
    const bool zip64 = entries_.size() >= 0xFFFF || centralStart >= zip64From_ || centralSize >= zip64From_;
    if (zip64) {
        const std::uint64_t end64 = offset_;
        put32(kEnd64Sig);
        // Size of the record after this field: 44 bytes of fixed fields and no extensible data.
        put64(44);
        put16(45);
        put16(45);
        put32(0);
        put32(0);
        put64(entries_.size());
        put64(entries_.size());
        put64(centralSize);
        put64(centralStart);
        // Locator: disk 0 holds the zip64 end record at end64, and there is one disk in all.
        put32(kLocator64Sig);
        put32(0);
        put64(end64);
        put32(1);
    }
    put32(kEndSig);
    put16(0);
    put16(0);
    // With zip64 the classic fields carry the marker values, and readers take the real ones from
    // the zip64 record.
    const auto count = static_cast<std::uint16_t>(zip64 ? 0xFFFF : entries_.size());
    put16(count);
    put16(count);
    put32(zip64 ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(centralSize));
    put32(zip64 ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(centralStart));
    put16(0);
    // Writes whatever the buffer still holds; any earlier error makes finish return false.
    flush();
    return error_ == 0;
}

} // namespace darvick::transfer::excel
