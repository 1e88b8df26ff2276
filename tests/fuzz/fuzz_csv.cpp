// The grid's CSV export read back by a separate reader written from RFC 4180: a grid expanded from a
// random search list, written by the program's writer, parses into exactly the grid's cells; and a
// table of arbitrary cells survives the field quoting alone.

#include "fuzz_check.h"
#include "grid/grid.h"
#include "grid/grid_export.h"
#include "platform/output_file.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace darvick;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Records end with CR LF (or a lone LF, the stream form); a field is either bare (no quote, comma or
// line end in it) or quoted with inner quotes doubled. nullopt for anything else.
std::optional<Records> readCsv(std::string_view s) {
    // Each pass of the outer loop reads one record and the inner loop reads its fields, so empty
    // text gives zero records and stops before the first field.
    Records out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::vector<std::string> rec;
        for (;;) {
            std::string field;
            // A quoted field ends at a single quote, and a doubled quote adds one quote: `"a""b"`
            // reads as a"b.
            if (i < s.size() && s[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= s.size())
                        return std::nullopt; // unterminated quote
                    if (s[i] == '"') {
                        if (i + 1 < s.size() && s[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += s[i++];
                }
            } else {
                // A bare field stops at a comma, CR or LF, so "a\r\n" gives the field "a"; a quote
                // met inside it fails the whole read.
                while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
                    if (s[i] == '"')
                        return std::nullopt; // a quote inside a bare field
                    field += s[i++];
                }
            }
            rec.push_back(std::move(field));
            // A comma always starts another field, so "a," followed by CR LF gives the two fields
            // "a" and "".
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            // Only CR LF or a lone LF ends a record, and text that stops without one fails, so the
            // check also proves that the writer ends every row, the last one included.
            if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n')
                i += 2;
            else if (i < s.size() && s[i] == '\n')
                ++i;
            else if (i < s.size())
                return std::nullopt; // junk after a closing quote, or a lone CR
            else
                return std::nullopt; // the last record must be ended too
            break;
        }
        out.push_back(std::move(rec));
    }
    return out;
}

// Half the components come from the fixed list, which forces quoting (comma, quote, line break)
// and non-ASCII bytes; the rest are random. '/' and NUL are replaced so each one stays a single
// path component, and an empty one becomes "e" so a path never holds "//".
std::string component(FuzzedDataProvider& in) {
    static const char* const kNames[] = {"a",          "b",     "Docs", "資料", "x,y",
                                         "say \"hi\"", " lead", "a\nb", "..",   "└─"};
    if (in.ConsumeBool())
        return kNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
    std::string c = in.ConsumeRandomLengthString(12);
    for (char& ch : c)
        if (ch == '/' || ch == '\0')
            ch = '_';
    return c.empty() ? "e" : c;
}

// Reads from offset 0 with pread, because the write left the file offset at the end; the loop
// stops when pread returns 0 or fails.
std::string readBack(int fd) {
    std::string text;
    char buf[65536];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, buf, sizeof buf, at)) > 0; at += n)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

void gridRoundTrip(FuzzedDataProvider& in) {
    SearchResult list;
    // Up to 24 paths of 0 to 6 components each; a path of depth 0 is listed as "/".
    std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 24);
    for (std::size_t k = 0; k < count; ++k) {
        std::string path;
        std::size_t depth = in.ConsumeIntegralInRange<std::size_t>(0, 6);
        for (std::size_t d = 0; d < depth; ++d)
            path += "/" + component(in);
        list.paths.append(path.empty() ? "/" : path);
    }
    ExpandOptions options;
    options.layout = exModeFromIndex(in.ConsumeIntegralInRange(0, 2));
    options.pathField = "/a";
    options.parentField = "/";
    ExpandObserver quiet;
    ExpandResult expanded = expandGrid(list, options, quiet);
    const Grid& grid = expanded.grid;

    bool saved = in.ConsumeBool();
    bool withDates = in.ConsumeBool();
    // An in-memory file lets the writer's real file output run without touching the disk.
    int fd = memfd_create("csv", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    {
        OutputFile out;
        out.attach(fd);
        FUZZ_CHECK(
            writeGridCsv(out, grid, list, withDates, saved ? LineFormat::SavedFile : LineFormat::Stream));
    }
    std::string text = readBack(fd);
    close(fd);

    std::string_view body = text;
    // The saved form must start with the UTF-8 mark, which is stripped before parsing, and its
    // first LF must follow a CR.
    if (saved) {
        FUZZ_CHECK(body.starts_with("\xEF\xBB\xBF"));
        body.remove_prefix(3);
        FUZZ_CHECK(body.find('\n') == std::string_view::npos || body[body.find('\n') - 1] == '\r');
    }
    auto records = readCsv(body);
    FUZZ_CHECK(records.has_value());
    // One record per grid row, each with the grid's columns plus one more when dates are written;
    // in the header row that extra field is the date title.
    FUZZ_CHECK(records->size() == grid.rowCount());
    for (std::size_t r = 0; r < grid.rowCount(); ++r) {
        const auto& rec = (*records)[r];
        FUZZ_CHECK(rec.size() == grid.columnCount() + (withDates ? 1 : 0));
        for (std::size_t c = 0; c < grid.columnCount(); ++c) {
            CellText cell = grid.cell(r, c);
            // Compared byte for byte, so names like "x,y" or "a\nb" pass only if the writer quotes
            // them.
            FUZZ_CHECK(rec[c] == cell.view());
        }
        if (withDates && r == 0)
            FUZZ_CHECK(rec.back() == "更新日時");
    }
}

// The text is built with appendCsvField alone, fields joined by commas and rows ended with CR LF:
// 2 to 6 columns, 1 to 8 rows, and fields of up to 24 random bytes, empty ones included. The read
// must give the table back exactly.
void fieldRoundTrip(FuzzedDataProvider& in) {
    std::size_t columns = in.ConsumeIntegralInRange<std::size_t>(2, 6);
    std::size_t rows = in.ConsumeIntegralInRange<std::size_t>(1, 8);
    Records table(rows, std::vector<std::string>(columns));
    std::string text;
    for (auto& row : table) {
        for (std::size_t c = 0; c < columns; ++c) {
            row[c] = in.ConsumeRandomLengthString(24);
            if (c > 0)
                text += ',';
            appendCsvField(text, row[c]);
        }
        text += "\r\n";
    }
    auto records = readCsv(text);
    FUZZ_CHECK(records.has_value());
    FUZZ_CHECK(*records == table);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The first byte of the input picks which of the two round trips this input drives.
    if (in.ConsumeBool())
        gridRoundTrip(in);
    else
        fieldRoundTrip(in);
    return 0;
}
