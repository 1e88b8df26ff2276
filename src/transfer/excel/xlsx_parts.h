// The parts of an .xlsx book that are finished beside libxlsxwriter rather than by it.
//
// Hyperlinks: libxlsxwriter keeps several kilobytes of heap per hyperlink until the file is closed and
// then builds the sheet's relationships part one allocation at a time, which makes a linked book cost
// twice an unlinked one. Here the link cells are written as plain cells, the links are gathered as the
// two XML texts they end up as, and once the library has closed the file they are put into it.
//
// Rows: in constant-memory mode the library writes each sheet's rows to a temporary file, copies that
// into a second one when the book is closed and only then compresses it, on the closing thread. Here
// the rows are taken from the library as it writes them and compressed on a thread of their own while
// the book is still being filled; the library's sheet part is left with its last rows only, and the
// compressed rows go into it once it is closed.
//
// Either way the parts come out as the library writes them.

#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer::excel {

// Text compressed as it comes (defined with the code that uses it).
struct DeflatedText;

// One sheet's links, in the order the library would write them (row by row, left to right). Both texts
// they become are compressed as the links come, so that closing the book has little left to do.
class SheetLinks {
public:
    explicit SheetLinks(std::uint32_t sheetNumber);
    ~SheetLinks();
    SheetLinks(SheetLinks&&) noexcept;
    SheetLinks& operator=(SheetLinks&&) noexcept;

    // url must already be in the form the book stores (percent-encoded, no fragment).
    void add(std::uint32_t row0, std::uint16_t col0, std::string_view url);
    // Ends both texts; false when compression failed.
    bool finish();
    bool complete() const;

    std::uint32_t sheet() const { return sheet_; } // 1-based among the book's worksheets
    std::size_t size() const { return count_; }

    // Compressed text, its checksum and its length.
    struct Packed {
        const std::vector<unsigned char>& data;
        std::uint32_t crc;
        std::uint64_t raw;
    };
    // After finish(): the sheet part's <hyperlinks> element, ending on a byte boundary so that the rest
    // of the part can follow; and the whole xl/worksheets/_rels/sheetN.xml.rels part.
    Packed elements() const;
    Packed relationships() const;

private:
    std::uint32_t sheet_;
    std::size_t count_ = 0;
    std::unique_ptr<DeflatedText> elements_, relationships_;
    bool finished_ = false;
};

// The rows of a book's sheets, one sheet after another, compressed into one unnamed temporary file.
class CapturedRows {
public:
    // chunkBytes: how much row text is handed to the compressing thread at a time.
    explicit CapturedRows(std::size_t chunkBytes = std::size_t{256} << 10);
    ~CapturedRows();
    CapturedRows(const CapturedRows&) = delete;
    CapturedRows& operator=(const CapturedRows&) = delete;

    // A file for sheet `number`'s row text, to be given to the library in place of its own; nullptr
    // when none can be made (the library then keeps its own). Reading it back from the start yields
    // what has not been handed over.
    FILE* open(std::uint32_t number);
    // The current sheet is complete but for the rows the library keeps until it closes the book; they
    // stay with the library.
    void endSheet();
    // Waits for the compression and closes the files the library left open. False when anything
    // failed: then the library's sheet parts lack rows and the book must be written again without this.
    bool finish();

    // After finish(): each sheet that handed rows over, with where they lie in fd().
    struct Part {
        std::uint32_t sheet = 0;
        std::uint64_t offset = 0, size = 0; // compressed, in fd(); ends on a byte, not the last block
        std::uint64_t raw = 0;              // the row text's length
        std::uint32_t crc = 0;              // of the row text
    };
    std::vector<Part> parts() const;
    int fd() const { return fd_; }

private:
    struct Sheet;
    struct Queue;
    friend struct CookieAccess;
    void handOver(Sheet& sheet, bool last);
    void run();
    // Ends the compressing thread, after the queued pieces unless discard.
    void stop(bool discard);

    std::size_t chunk_;
    std::deque<Sheet> sheets_;
    std::unique_ptr<Queue> queue_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    bool failed_ = false;
};

struct BookCompletion {
    bool ok = false;
    // Only when !ok: the file could not be read or written (as opposed to a book this code does not
    // recognise, which the caller writes again with the library alone).
    bool ioFailure = false;
    std::string reason; // the system's words for an ioFailure
};

// What one sheet part of the closed book receives; either may be missing.
struct SheetAdditions {
    std::uint32_t sheet = 0;
    const SheetLinks* links = nullptr;
    const CapturedRows::Part* rows = nullptr;
};

// Puts the links and the captured rows (found in rowsFd) into the closed book at path, rewriting it in
// place.
BookCompletion completeBook(const std::string& path, const std::vector<SheetAdditions>& sheets,
                            int rowsFd = -1);

} // namespace darvick::transfer::excel
