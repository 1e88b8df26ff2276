#pragma once
// The reference the book writer is held to: the same workbook written by libxlsxwriter in its
// constant-memory mode, cell for cell as the writer reads the sheets (transfer/excel/sheet_cells.h).
// Each unzipped part of our book must be byte for byte the library's, core.xml's time stamp aside.

#include "transfer/excel/workbook.h"

#include <string>

namespace darvick::test {

// Writes book to path with libxlsxwriter; the error text, empty on success. Temporary files go to a
// folder of the oracle's own, never TMPDIR.
std::string writeWithLibrary(const transfer::excel::Workbook& book, const std::string& path);

// Every part of both books (read by Python's zipfile, which checks each checksum), as name, size and
// digest lines; core.xml with its time stamps masked.
std::string bookParts(const std::string& file);

// A book written by the library into a folder of its own (under /tmp, never a TMPDIR a test watches),
// removed with the object.
class LibraryBook {
public:
    LibraryBook();
    ~LibraryBook();
    LibraryBook(const LibraryBook&) = delete;
    LibraryBook& operator=(const LibraryBook&) = delete;

    void write(const transfer::excel::Workbook& book);
    bool written() const { return written_; }
    std::string parts() const;
    // Expects ours to hold the same parts; what names the book in a failure.
    void expectSameParts(const std::string& ours, const std::string& what) const;

private:
    std::string folder_, path_;
    bool written_ = false;
};

} // namespace darvick::test
