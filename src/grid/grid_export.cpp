/*
 * Writes the grid as CSV into a caller's output buffer one row at a time, joining each row's
 * rowCells() views with commas and quoting where needed. When dates are asked for, it adds a
 * header field on row 0 and the entry's modification text on data rows, then any fields the
 * caller's callback appends. It checks after each line whether the buffer should be flushed and
 * commits at the end. saveGridCsv() wraps this with opening the file and returns the output's
 * error text.
 */
#include "grid/grid_export.h"

namespace darvick {

void appendCsvField(std::string& out, std::string_view cell) {
    bool quote = false;
    for (unsigned char c : cell)
        if (c == '"' || c == ',' || (c >= 1 && c <= 32)) {
            quote = true;
            break;
        }
    if (!quote) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

bool writeGridCsv(OutputFile& out, const Grid& grid, const SearchResult& list, bool withDates,
                  LineFormat format, std::size_t* undated,
                  const std::function<void(std::string&, std::size_t)>& extraFields) {
    std::size_t missing = 0;
    const std::string_view eol = format == LineFormat::SavedFile ? "\r\n" : "\n";
    std::string& buf = out.buffer();
    if (format == LineFormat::SavedFile)
        buf += "\xEF\xBB\xBF";
    // One RowCells serves every row; its views are only good until the next rowCells() call.
    RowCells row;
    for (std::size_t r = 0; r < grid.rowCount(); ++r) {
        grid.rowCells(r, row);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (c > 0)
                buf += ',';
            appendCsvField(buf, row.cells[c]);
        }
        if (withDates) {
            if (r == 0) {
                buf += ",\"更新日時\"";
            } else {
                buf += ',';
                // Only rows whose entry exists in the list get a date; a failed lookup leaves the
                // field empty and is counted.
                if (r - 1 < list.paths.size() && !appendModifiedText(buf, list, r - 1))
                    ++missing;
            }
        }
        if (extraFields)
            extraFields(buf, r);
        buf += eol;
        // Checking after every line keeps the buffer bounded on large grids.
        out.flushIfFull();
    }
    // The count is reported before commit, so it is set even when the commit fails.
    if (undated)
        *undated = missing;
    return out.commit();
}

std::string saveGridCsv(const std::string& target, const Grid& grid, const SearchResult& list, bool withDates,
                        std::size_t* undated,
                        const std::function<void(std::string&, std::size_t)>& extraFields) {
    OutputFile out;
    if (!out.open(target))
        return out.error();
    if (!writeGridCsv(out, grid, list, withDates, LineFormat::SavedFile, undated, extraFields))
        return out.error();
    return {};
}

} // namespace darvick
