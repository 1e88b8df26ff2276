/*
 * Adds hyperlinks to an .xlsx package that libxlsxwriter has already written, without writing the
 * whole file again. A SheetLinks gathers one sheet's <hyperlink> elements and, deflated as they
 * arrive, the relationships part whose ids those elements use; add() is called once per link, then
 * finish() closes the part. placeLinks() then reads the zip into memory and splices the elements
 * into each linked sheet part, recompressing only the deflate blocks from the last boundary before
 * the insertion point. It adds each relationships part after xl/styles.xml, rebuilds the central
 * directory and end record, and writes back from the first changed byte.
 */
#include "transfer/excel/xlsx_links.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick::transfer::excel {

namespace {

// Escapes text for a double-quoted XML attribute. A newline becomes &#xA;, because a literal one
// would be read back as a space under attribute-value normalisation; every other byte, UTF-8
// included, passes through unchanged.
void appendAttribute(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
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
        case '\n':
            out += "&#xA;";
            break;
        default:
            out += c;
        }
    }
}

// ---- the zip container (the plain format libxlsxwriter writes below 4 GiB) ----

constexpr std::uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
// These are the fixed-size parts of a local header, a central directory record and the end record;
// all zip fields are little-endian.
constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;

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

// Entry holds one member of the existing archive. Its data runs from local up to the next member's
// local header.
struct Entry {
    std::string name;
    std::size_t central = 0; // offset of its central directory record in the file
    std::size_t centralSize = 0;
    std::uint32_t local = 0; // offset of its local header
};

using Bytes = std::vector<unsigned char>;

// Compresses pieces as one raw deflate stream onto out, after `bits` leading bits of `value`.
bool deflatePieces(Bytes& out, std::initializer_list<std::string_view> pieces, int bits = 0, int value = 0) {
    // -MAX_WBITS gives a raw deflate stream with no zlib header or trailer, which is the form zip
    // stores.
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Priming with the leftover bits of a kept byte lets the new blocks continue in the middle of
    // that byte, right after the blocks that are kept unchanged.
    bool ok = bits == 0 || deflatePrime(&z, bits, value) == Z_OK;
    std::size_t total = 0;
    for (std::string_view p : pieces)
        total += p.size();
    const std::size_t start = out.size();
    // The buffer is sized once from deflateBound, plus a margin for the primed bits. A full buffer
    // is treated as failure rather than grown.
    out.resize(start + deflateBound(&z, static_cast<uLong>(total)) + 16);
    z.next_out = out.data() + start;
    z.avail_out = static_cast<uInt>(out.size() - start);
    const std::size_t n = pieces.size();
    std::size_t i = 0;
    for (std::string_view p : pieces) {
        ++i;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data()));
        z.avail_in = static_cast<uInt>(p.size());
        // Only the last piece is finished, so all the pieces form a single stream.
        const int flush = i == n ? Z_FINISH : Z_NO_FLUSH;
        while (ok) {
            const int r = deflate(&z, flush);
            // A middle piece is done once all its input is consumed; the last piece is done only
            // at Z_STREAM_END.
            if (flush == Z_FINISH ? r == Z_STREAM_END : z.avail_in == 0)
                break;
            if (r != Z_OK || z.avail_out == 0)
                ok = false;
        }
    }
    // Trims the unused tail of the buffer.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

// Where the library puts a sheet's hyperlinks: after the sheet's data and filter, before its page
// setup. Nothing the library writes inside the sheet data can look like a tag.
std::size_t insertionPoint(std::string_view tail) {
    // The hyperlinks go before printOptions, or before pageMargins when there is no printOptions.
    // rfind is used because the text handed in holds only the end of the part. If neither tag is
    // present, the result is npos.
    for (const char* tag : {"<printOptions", "<pageMargins"})
        if (auto p = tail.rfind(tag); p != std::string_view::npos)
            return p;
    return std::string_view::npos;
}

// Spliced holds the new compressed data, the CRC-32 of its uncompressed text and the size of that
// text.
struct Spliced {
    Bytes data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Inserts text into a sheet part's compressed data without compressing it again: the compressed blocks
// that end before the insertion point are kept as they are, the rest is compressed anew.
bool splice(const unsigned char* in, std::size_t n, std::uint32_t crcExpected, std::uint32_t sizeExpected,
            std::string_view elements, Spliced& out) {
    // A Boundary records the bit in the input where a block starts, the output offset at that
    // point and the CRC of the output before it. The first boundary is the start of the stream.
    struct Boundary {
        std::uint64_t bit, offset;
        uLong crc;
    };
    std::vector<Boundary> bounds{{0, 0, crc32(0, nullptr, 0)}};
    // The last stretch of the output: the insertion point lies within a few hundred bytes of the end,
    // so the output from a block boundary well before the newest one on is enough.
    constexpr std::uint64_t kReach = 64u << 10;
    std::string recent;
    std::uint64_t recentFrom = 0, total = 0;
    uLong crc = crc32(0, nullptr, 0);

    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    // Z_BLOCK makes inflate stop at every block boundary, so each boundary can be noted.
    std::vector<unsigned char> buf(1u << 18);
    bool ok = false;
    for (;;) {
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(buf.size());
        const int r = inflate(&z, Z_BLOCK);
        const std::size_t got = buf.size() - z.avail_out;
        crc = crc32(crc, buf.data(), static_cast<uInt>(got));
        recent.append(reinterpret_cast<const char*>(buf.data()), got);
        total += got;
        if (r == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (r != Z_OK)
            break;
        // The end of a block that is not the last: the next block starts at this bit.
        if ((z.data_type & 128) && !(z.data_type & 64)) {
            bounds.push_back(
                {(static_cast<std::uint64_t>(z.next_in - in) * 8) - (z.data_type & 7), total, crc});
            // Forget what lies before the last boundary at least kReach behind this one, a megabyte at a
            // time.
            std::uint64_t keep = recentFrom;
            // Finds the newest boundary that lies at least kReach behind the current end of the
            // output.
            for (auto b = bounds.rbegin(); b != bounds.rend(); ++b)
                if (b->offset + kReach <= total) {
                    keep = std::max(keep, b->offset);
                    break;
                }
            // The kept text is dropped only in steps of 1 MiB, which avoids moving it after every
            // block.
            if (keep - recentFrom >= (1u << 20)) {
                recent.erase(0, static_cast<std::size_t>(keep - recentFrom));
                recentFrom = keep;
            }
        }
    }
    inflateEnd(&z);
    // The CRC and size must match the central record, so damaged data is never spliced.
    if (!ok || crc != crcExpected || total != sizeExpected)
        return false;

    const std::size_t at = insertionPoint(recent);
    if (at == std::string_view::npos)
        return false;
    const std::uint64_t point = recentFrom + at;
    const Boundary* from = nullptr;
    // Takes the last boundary at or before the insertion point whose output is still held, since
    // the text from that boundary onward has to be compressed again.
    for (const Boundary& b : bounds)
        if (b.offset <= point && b.offset >= recentFrom)
            from = &b;
    if (!from)
        return false;

    // For example, a boundary at bit 8195 keeps 1024 whole bytes and primes the low 3 bits of byte
    // 1024; deflate fills a byte from its low bit upward.
    const std::size_t fullBytes = static_cast<std::size_t>(from->bit / 8);
    const int bits = static_cast<int>(from->bit % 8);
    out.data.assign(in, in + fullBytes);
    const std::string_view rest(recent.data() + (from->offset - recentFrom),
                                recent.size() - (from->offset - recentFrom));
    const std::string_view before = rest.substr(0, static_cast<std::size_t>(point - from->offset));
    const std::string_view after = rest.substr(before.size());
    const std::initializer_list<std::string_view> pieces{before, "<hyperlinks>", elements, "</hyperlinks>",
                                                         after};
    if (!deflatePieces(out.data, pieces, bits, bits ? in[fullBytes] & ((1 << bits) - 1) : 0))
        return false;
    // The CRC resumes from the value stored at the boundary, and the size is the boundary's offset
    // plus every piece.
    uLong c = from->crc;
    out.size = from->offset;
    for (std::string_view p : pieces) {
        c = crc32(c, reinterpret_cast<const Bytef*>(p.data()), static_cast<uInt>(p.size()));
        out.size += p.size();
    }
    out.crc = static_cast<std::uint32_t>(c);
    return true;
}

// A failure that is not an I/O error, with its reason; ioFailure sets the second flag instead.
LinkPlacement unrecognised(std::string why) {
    return {false, false, std::move(why)};
}

LinkPlacement ioFailure(int err) {
    return {false, true, std::strerror(err)};
}

} // namespace

// Holds one raw deflate stream across add() calls, with ready set only when the init succeeded.
// SheetLinks keeps it behind a pointer, so moving a SheetLinks leaves the z_stream in place;
// zlib's internal state refers back to the z_stream's address.
struct SheetLinks::Compressor {
    z_stream z{};
    bool ready = false;
    Compressor() {
        ready =
            deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Compressor() {
        if (ready)
            deflateEnd(&z);
    }
};

// The stream and the CRC both begin with the XML declaration and the Relationships root.
SheetLinks::SheetLinks(std::uint32_t sheetNumber) : sheet_(sheetNumber), z_(std::make_unique<Compressor>()) {
    failed_ = !z_->ready;
    crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    pending_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
}

SheetLinks::~SheetLinks() = default;
SheetLinks::SheetLinks(SheetLinks&&) noexcept = default;
SheetLinks& SheetLinks::operator=(SheetLinks&&) noexcept = default;

// row0 and col0 are 0-based. Because count_ is raised first, ids start at rId1, and the same id
// ties each hyperlink element to its relationship.
void SheetLinks::add(std::uint32_t row0, std::uint16_t col0, std::string_view url) {
    char ref[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell(ref, row0, col0);
    ++count_;
    char id[24];
    std::snprintf(id, sizeof id, "rId%zu", count_);
    elements_ += "<hyperlink ref=\"";
    elements_ += ref;
    elements_ += "\" r:id=\"";
    elements_ += id;
    elements_ += "\"/>";
    pending_ += "<Relationship Id=\"";
    pending_ += id;
    pending_ += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                "Target=\"";
    appendAttribute(pending_, url);
    pending_ += "\" TargetMode=\"External\"/>";
    // Once the pending text reaches 256 KiB it is compressed, so the whole part is never held
    // uncompressed.
    if (pending_.size() >= (256u << 10))
        compress(false);
}

// The CRC and size always cover the text, even after a failure, so they describe the whole part.
void SheetLinks::compress(bool last) {
    crc_ = static_cast<std::uint32_t>(
        crc32(crc_, reinterpret_cast<const Bytef*>(pending_.data()), static_cast<uInt>(pending_.size())));
    size_ += pending_.size();
    if (!failed_) {
        z_stream& z = z_->z;
        z.next_in = reinterpret_cast<Bytef*>(pending_.data());
        z.avail_in = static_cast<uInt>(pending_.size());
        for (;;) {
            const std::size_t at = compressed_.size();
            // Each round adds room for a quarter of the input, but never less than 64 KiB.
            compressed_.resize(at + std::max<std::size_t>(pending_.size() / 4, 64u << 10));
            z.next_out = compressed_.data() + at;
            z.avail_out = static_cast<uInt>(compressed_.size() - at);
            const int r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed_.resize(compressed_.size() - z.avail_out);
            // Without Z_FINISH, the text is done once all input is consumed and deflate stopped
            // with room to spare. Z_BUF_ERROR only means no progress was possible, so the loop
            // goes on with more room.
            if (last ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0))
                break;
            if (r != Z_OK && r != Z_BUF_ERROR) {
                failed_ = true;
                break;
            }
        }
    }
    pending_.clear();
}

// finish() may be called more than once; only the first call closes the root and finishes the
// stream.
bool SheetLinks::finish() {
    if (!finished_) {
        pending_ += "</Relationships>";
        compress(true);
        finished_ = true;
        elements_.shrink_to_fit();
    }
    return !failed_;
}

// Reads the whole file first, so that the new layout can be written over the old one. Closer
// closes the descriptor on every return path.
LinkPlacement placeLinks(const std::string& path, const std::vector<SheetLinks>& sheets) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return ioFailure(errno);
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
        // A read of 0 bytes before the expected size means the file got shorter.
        if (r <= 0)
            return r < 0 ? ioFailure(errno) : unrecognised("short read");
        done += static_cast<std::size_t>(r);
    }

    // The end record, then the central directory it points to.
    if (file.size() < kEndSize)
        return unrecognised("no end record");
    // Searches backward for the end record. A zip comment is at most 0xFFFF bytes, so the search
    // stops beyond that.
    std::size_t end = file.size() - kEndSize;
    while (get32(&file[end]) != kEndSig) {
        if (end == 0 || file.size() - end > kEndSize + 0xFFFF)
            return unrecognised("no end record");
        --end;
    }
    const unsigned char* e = &file[end];
    const std::uint16_t count = get16(e + 10);
    const std::uint32_t cdSize = get32(e + 12), cdOffset = get32(e + 16);
    // Refuses a multi-disk archive, zip64 markers, and a central directory that does not sit right
    // before the end record.
    if (get16(e + 4) != 0 || get16(e + 6) != 0 || get16(e + 8) != count || count == 0xFFFF ||
        cdOffset == 0xFFFFFFFF || std::size_t{cdOffset} + cdSize != end)
        return unrecognised("unexpected end record");
    std::vector<Entry> entries;
    for (std::size_t p = cdOffset; entries.size() < count;) {
        if (p + kCentralSize > end || get32(&file[p]) != kCentralSig)
            return unrecognised("unexpected central record");
        const unsigned char* c = &file[p];
        Entry en;
        en.central = p;
        // A central record's length is the fixed part plus the lengths of its name, extra field
        // and comment.
        en.centralSize = kCentralSize + get16(c + 28) + get16(c + 30) + get16(c + 32);
        en.local = get32(c + 42);
        en.name.assign(reinterpret_cast<const char*>(c + kCentralSize), get16(c + 28));
        // Refuses zip64 values, and requires local header offsets to rise, because each member's
        // bytes are taken to run up to the next local header.
        if (get32(c + 20) == 0xFFFFFFFF || get32(c + 24) == 0xFFFFFFFF || en.local == 0xFFFFFFFF ||
            p + en.centralSize > end || (entries.size() > 0 && en.local <= entries.back().local))
            return unrecognised("unexpected central record");
        entries.push_back(std::move(en));
        p += entries.back().centralSize;
    }

    // The new file as a list of pieces: stretches of the old one and new bytes. The old file is in
    // memory, so the new one can be written over it.
    struct Piece {
        const unsigned char* data;
        std::size_t size;
    };
    std::vector<Piece> pieces;
    // A deque keeps earlier byte vectors at their addresses as more are added, so the pieces can
    // point into them.
    std::deque<Bytes> made; // stable addresses
    std::size_t size = 0;
    auto emit = [&](const unsigned char* data, std::size_t n) {
        pieces.push_back({data, n});
        size += n;
    };
    auto emitMade = [&](Bytes bytes) {
        made.push_back(std::move(bytes));
        emit(made.back().data(), made.back().size());
    };
    Bytes central;
    std::uint16_t written = 0;
    std::size_t placed = 0;
    // SIZE_MAX means nothing has changed yet.
    std::size_t firstChange = SIZE_MAX;
    // Copies whatever lies before the first local header, or everything before the central
    // directory when the archive has no members.
    emit(file.data(), entries.empty() ? cdOffset : entries.front().local);

    // A relationships part for each linked sheet, where the library would put it: after the styles.
    auto addRelationships = [&](const Entry& model) -> bool {
        for (const SheetLinks& s : sheets) {
            if (s.size() == 0)
                continue;
            const std::string name = "xl/worksheets/_rels/sheet" + std::to_string(s.sheet()) + ".xml.rels";
            const Bytes& data = s.relationships();
            const std::uint32_t crc = s.relationshipsCrc();
            // Refuses a part that is not complete and any size that would reach the zip64 marker
            // 0xFFFFFFFF.
            if (!s.complete() || s.relationshipsSize() > 0xFFFFFFFEu || data.size() > 0xFFFFFFFEu)
                return false;
            firstChange = std::min(firstChange, size);
            const std::size_t localAt = size;
            Bytes local(file.begin() + static_cast<std::ptrdiff_t>(model.local),
                        file.begin() + static_cast<std::ptrdiff_t>(model.local + kLocalSize));
            put32(&local[14], crc);
            put32(&local[18], static_cast<std::uint32_t>(data.size()));
            put32(&local[22], static_cast<std::uint32_t>(s.relationshipsSize()));
            put16(&local[26], static_cast<std::uint16_t>(name.size()));
            put16(&local[28], 0);
            local.insert(local.end(), name.begin(), name.end());
            emitMade(std::move(local));
            emit(data.data(), data.size());
            unsigned char rec[kCentralSize];
            std::memcpy(rec, &file[model.central], kCentralSize);
            put32(rec + 16, crc);
            put32(rec + 20, static_cast<std::uint32_t>(data.size()));
            put32(rec + 24, static_cast<std::uint32_t>(s.relationshipsSize()));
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
        // A member's header, data and any trailing descriptor all end where the next member
        // begins.
        const std::size_t next = i + 1 < entries.size() ? entries[i + 1].local : cdOffset;
        if (en.local + kLocalSize > next || get32(&file[en.local]) != kLocalSig)
            return unrecognised("unexpected local header");
        const unsigned char* l = &file[en.local];
        const std::size_t header = kLocalSize + get16(l + 26) + get16(l + 28);
        unsigned char rec[kCentralSize];
        std::memcpy(rec, &file[en.central], kCentralSize);
        // Every member's offset is rewritten, because inserted parts shift everything after them.
        put32(rec + 42, static_cast<std::uint32_t>(size));

        const SheetLinks* linked = nullptr;
        for (const SheetLinks& s : sheets)
            if (s.size() > 0 && en.name == "xl/worksheets/sheet" + std::to_string(s.sheet()) + ".xml")
                linked = &s;
        if (linked) {
            const std::uint32_t csize = get32(&file[en.central + 20]);
            // A data descriptor (flag bit 3) would leave the sizes out of the header, and only
            // deflated data can be spliced; either case is refused.
            if (get16(l + 6) & 8 || get16(l + 8) != Z_DEFLATED || en.local + header + csize > next)
                return unrecognised("unexpected sheet part");
            Spliced sp;
            if (!splice(&file[en.local + header], csize, get32(&file[en.central + 16]),
                        get32(&file[en.central + 24]), linked->elements(), sp))
                return unrecognised("sheet part not understood");
            if (sp.size > 0xFFFFFFFEu || sp.data.size() > 0xFFFFFFFEu)
                return unrecognised("sheet part too large");
            firstChange = std::min(firstChange, size);
            Bytes local(l, l + header);
            put32(&local[14], sp.crc);
            put32(&local[18], static_cast<std::uint32_t>(sp.data.size()));
            put32(&local[22], static_cast<std::uint32_t>(sp.size));
            emitMade(std::move(local));
            put32(rec + 16, sp.crc);
            put32(rec + 20, static_cast<std::uint32_t>(sp.data.size()));
            put32(rec + 24, static_cast<std::uint32_t>(sp.size));
            emitMade(std::move(sp.data));
            ++placed;
        } else {
            // A member without links is copied whole.
            emit(l, next - en.local);
        }
        central.insert(central.end(), rec, rec + kCentralSize);
        central.insert(central.end(), file.begin() + static_cast<std::ptrdiff_t>(en.central + kCentralSize),
                       file.begin() + static_cast<std::ptrdiff_t>(en.central + en.centralSize));
        ++written;
        // The relationships parts are inserted once, right after xl/styles.xml.
        if (!relationshipsAdded && en.name == "xl/styles.xml") {
            if (!addRelationships(en))
                return unrecognised("relationships not compressed");
            relationshipsAdded = true;
        }
    }
    std::size_t wanted = 0;
    for (const SheetLinks& s : sheets)
        wanted += s.size() > 0 ? 1 : 0;
    // Every sheet that has links must have been found. Without a styles member, the relationships
    // are added after the last member and modelled on it.
    if (placed != wanted || (!relationshipsAdded && !entries.empty() && !addRelationships(entries.back())))
        return unrecognised("sheet part missing");
    // Here size is the offset of the central directory. A count of 0xFFFF or offsets this large
    // would need zip64 records, which this code does not write.
    if (size > 0xFFFFFFFEu || written == 0xFFFF)
        return unrecognised("book too large");

    // The end record keeps the disk fields and the comment length, with the counts, directory size
    // and offset patched.
    unsigned char endRecord[kEndSize];
    std::memcpy(endRecord, e, kEndSize);
    put16(endRecord + 8, written);
    put16(endRecord + 10, written);
    put32(endRecord + 12, static_cast<std::uint32_t>(central.size()));
    put32(endRecord + 16, static_cast<std::uint32_t>(size));
    emit(central.data(), central.size());
    emit(endRecord, kEndSize);
    emit(file.data() + end + kEndSize, file.size() - end - kEndSize);

    // What comes before the first change is already in the file.
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        // Up to firstChange the new bytes equal the file's bytes at the same positions, so they
        // are skipped. For example, with firstChange 5000, a piece covering bytes 0..8000 is
        // written only from 5000.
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
    // Sets the exact new size, so nothing of the old file remains past the end when the new file
    // is shorter.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return ioFailure(errno);
    return {true, false, {}};
}

} // namespace darvick::transfer::excel
