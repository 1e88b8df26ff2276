#pragma once
// The text files the office's own import reads a table from: one whole table for a document loaded from
// it, or one block at a time for the work sheet. Plain C++: nothing here talks to the office.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::calc {

// Cells per import file: large enough that the import's fixed cost is small, small enough that the
// stop request is seen often and the file stays a few megabytes.
inline constexpr std::size_t kImportCells = 200000;

inline constexpr const char* kTextImportFilter = "Text - txt - csv (StarCalc)";

// The office's text import: comma, double quote, UTF-8, from the first line, every column after the
// first skipped ones as text (those in the standard format), no space trimming, no special-number
// detection, no formula evaluation.
std::string textImportOptionsText(int columns, int skipped = 0);

// Appends one field of an import file: quoted, with quotes doubled and invalid UTF-8 replaced.
void appendImportField(std::string& out, std::string_view text);

// The import file of rows: one line per row, fields separated by commas.
std::string importDataOf(const std::vector<std::vector<std::string>>& rows);

// Writes all of data to fd; false when the system refused.
bool writeWhole(int fd, const std::string& data);

// The folder of the import files inside the office's own folder, made when missing. Throws CalcError.
std::string importFolderIn(const std::string& officeFolder);

// A whole table as the office's text import reads it, written a row at a time so that no second copy
// of the table is held: a document loaded from it gets every cell in one pass of the office's own
// import. Lives in the office's own folder; removed when this goes.
class TextImportFile {
public:
    // skipColumns: the empty columns left of the table; width: the table's columns. Throws CalcError.
    TextImportFile(const std::string& officeFolder, int skipColumns, int width);
    ~TextImportFile();
    TextImportFile(const TextImportFile&) = delete;
    TextImportFile& operator=(const TextImportFile&) = delete;

    void addEmptyRow();
    // One row of the table's width cells; cellAt(j) gives cell j's text, each used before the next is
    // asked for (so it may be a view the table reuses).
    template <class CellAt> void addRow(CellAt&& cellAt) {
        buffer_.append(static_cast<std::size_t>(skip_), ',');
        for (int j = 0; j < width_; ++j) {
            if (j > 0)
                buffer_ += ',';
            appendImportField(buffer_, cellAt(j));
        }
        addEmptyRow();
    }
    void close(); // throws CalcError when the file is incomplete
    const std::string& path() const { return path_; }
    // The filter options: table columns as text, the empty ones left of it in the standard format.
    std::string filterOptions() const;

private:
    void flush();
    std::string folder_, path_, buffer_;
    int fd_ = -1, skip_ = 0, width_ = 0;
};

} // namespace darvick::calc
