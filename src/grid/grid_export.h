#pragma once
// The grid as CSV: every row, header first, cells joined with ",". The saved file is UTF-8 with a
// byte-order mark and CR LF after every line; the stream form has LF and no mark. The dated form adds
// the modification date-time of each row's entry (from the attribute records, else from the file).

#include "explore/list_export.h"
#include "grid/grid.h"
#include "platform/output_file.h"

#include <functional>
#include <string>
#include <string_view>

namespace darvick {

// A cell holding a double quote, a comma or a character from 1 to 32 is quoted, inner quotes doubled.
void appendCsvField(std::string& out, std::string_view cell);

// Writes the whole grid into out (opened by the caller) and returns out.commit()'s result. list is the
// search list the grid was built from; undated, when given, receives the number of rows whose date was
// left empty. extraFields, when given, appends further fields to every row (row 0: their headers), each
// with its leading comma.
bool writeGridCsv(OutputFile& out, const Grid& grid, const SearchResult& list, bool withDates,
                  LineFormat format, std::size_t* undated = nullptr,
                  const std::function<void(std::string& out, std::size_t row)>& extraFields = {});

// Saves the CSV file at target; "" on success, else the reason. Nothing is left behind on failure and
// an existing file is kept as it was.
std::string saveGridCsv(const std::string& target, const Grid& grid, const SearchResult& list, bool withDates,
                        std::size_t* undated = nullptr,
                        const std::function<void(std::string& out, std::size_t row)>& extraFields = {});

} // namespace darvick
