// Books written from random sheet names, cell texts and link targets: every save succeeds, the file is
// a zip whose every part inflates to its recorded size and checksum, and every part is well-formed XML.

#include "fuzz_check.h"
#include "transfer/excel/workbook.h"
#include "transfer/sheet_layout.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace excel = darvick::transfer::excel;

namespace {

// Reads a little-endian value of 2 or 4 bytes, starting from the highest byte: the bytes 50 4B 05
// 06 give 0x06054b50.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Raw deflate with negative window bits, as zip entries store it, inflated into a buffer of
// exactly the recorded uncompressed size.
std::string inflated(const std::string& data, std::size_t at, std::size_t size, std::size_t raw) {
    std::string out(raw, '\0');
    z_stream z{};
    FUZZ_CHECK(inflateInit2(&z, -MAX_WBITS) == Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    // The stream must end, fill the buffer and use up all input, so a recorded size that is too
    // large or too small fails here.
    FUZZ_CHECK(r == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0);
    inflateEnd(&z);
    return out;
}

// Every part of the book: its name and its text, checked against the central directory.
std::vector<std::pair<std::string, std::string>> parts(const std::string& book) {
    // The 22-byte end record is looked for only at the very end of the file, so a book with an
    // archive comment fails. At offset 10 it holds the total entry count and at offset 16 the
    // central directory's offset.
    FUZZ_CHECK(book.size() >= 22);
    const std::size_t end = book.size() - 22;
    FUZZ_CHECK(le(book, end, 4) == 0x06054b50);
    const std::size_t count = le(book, end + 10, 2);
    std::size_t at = le(book, end + 16, 4);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < count; ++i) {
        // A central header has 46 fixed bytes: CRC at 16, the two sizes at 20 and 24, the name,
        // extra and comment lengths at 28, 30 and 32, and the local header's offset at 42.
        FUZZ_CHECK(at + 46 <= end && le(book, at, 4) == 0x02014b50);
        const std::uint32_t crc = le(book, at + 16, 4);
        const std::size_t compressed = le(book, at + 20, 4), raw = le(book, at + 24, 4);
        const std::size_t nameLength = le(book, at + 28, 2), extra = le(book, at + 30, 2),
                          comment = le(book, at + 32, 2), local = le(book, at + 42, 4);
        const std::string name = book.substr(at + 46, nameLength);
        FUZZ_CHECK(local + 30 <= book.size() && le(book, local, 4) == 0x04034b50);
        // The data starts after the local header's 30 fixed bytes plus the local name and extra
        // lengths (offsets 26 and 28), which need not match the central ones.
        const std::size_t dataAt = local + 30 + le(book, local + 26, 2) + le(book, local + 28, 2);
        FUZZ_CHECK(book.substr(local + 30, nameLength) == name);
        FUZZ_CHECK(dataAt + compressed <= book.size());
        std::string text = inflated(book, dataAt, compressed, raw);
        // The CRC-32 of the inflated text must equal the recorded one.
        FUZZ_CHECK(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())) ==
                   crc);
        out.emplace_back(name, std::move(text));
        // The next central header follows this one's name, extra and comment.
        at += 46 + nameLength + extra + comment;
    }
    return out;
}

// Reads the whole file; if it cannot be opened the text is empty, and then the size check in parts
// fails.
std::string fileText(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f))
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    excel::Workbook wb(excel::SaveOptions{in.ConsumeIntegralInRange<std::size_t>(1, 512), 0});
    // The book starts with sheet 0; each further sheet is added after the one before it.
    excel::Worksheet* ws = &wb.sheet(0);
    const int sheets = in.ConsumeIntegralInRange(1, 3);
    for (int s = 0; s < sheets; ++s) {
        if (s > 0)
            ws = &wb.addAfter(*ws);
        const std::string raw = in.ConsumeRandomLengthString(64);
        // The name as given when the model takes it, else as the transfer would clean it.
        for (const std::string& name : {raw, darvick::transfer::cleanSheetName(raw)}) {
            try {
                ws->setName(name);
                break;
            } catch (const excel::ExcelError&) {
            }
        }
        const int cells = in.ConsumeIntegralInRange(0, 6);
        for (int c = 0; c < cells; ++c) {
            const auto row = in.ConsumeIntegralInRange<std::uint32_t>(1, 40);
            const auto col = in.ConsumeIntegralInRange<std::uint32_t>(1, 6);
            // The view comes from wb.ownText, not from the temporary string, which ends with this
            // statement.
            std::string_view text = wb.ownText(in.ConsumeRandomLengthString(64));
            ws->putValue2(row, col, text,
                          in.ConsumeBool() ? excel::NumberFormat::Text : excel::NumberFormat::General);
            if (in.ConsumeBool()) {
                // The target is "/" or "./" followed by random bytes, put on the same cell with
                // the cell's text.
                const std::string target = (in.ConsumeBool() ? "/" : "./") + in.ConsumeRandomLengthString(64);
                ws->addHyperlink(row, col, target, text);
            }
        }
        if (in.ConsumeBool())
            ws->setAutoFilter(excel::Range{1, 1, in.ConsumeIntegralInRange<std::uint32_t>(1, 40), 2});
        if (in.ConsumeBool())
            ws->freezePanes(in.ConsumeIntegralInRange<std::uint32_t>(0, 3),
                            in.ConsumeIntegralInRange<std::uint32_t>(0, 3));
        ws->setOutlineLevel(in.ConsumeIntegralInRange<std::uint32_t>(1, 40), in.ConsumeIntegralInRange(0, 7));
    }
    // Static, so the path is built once per process; the process id keeps fuzz processes that run
    // side by side from sharing a file.
    static const std::string path = "/tmp/fuzz_xlsx_book-" + std::to_string(::getpid()) + ".xlsx";
    FUZZ_CHECK(wb.save(path).empty());
    for (const auto& [name, text] : parts(fileText(path))) {
        // Network access is off and libxml2's own messages are silenced; the line above the abort
        // names the part that failed.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc)
            std::fprintf(stderr, "not well-formed: %s\n", name.c_str());
        FUZZ_CHECK(doc != nullptr);
        xmlFreeDoc(doc);
    }
    ::unlink(path.c_str());
    return 0;
}
