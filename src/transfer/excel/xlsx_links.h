// A sheet's hyperlinks written beside libxlsxwriter rather than through it.
//
// libxlsxwriter keeps several kilobytes of heap per hyperlink until the file is closed and then builds
// the sheet's relationships part one allocation at a time, which makes a linked book cost twice an
// unlinked one. Here the link cells are written as plain cells, the links are gathered as the two XML
// texts they end up as, and once the library has closed the file they are put into it: the sheet part
// gets its <hyperlinks> element and the book a relationships part per linked sheet. The parts come out
// as the library writes them.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer::excel {

// One sheet's links, in the order the library would write them (row by row, left to right). The
// relationships part is compressed as the links come, so that closing the book has little left to do.
class SheetLinks {
public:
    explicit SheetLinks(std::uint32_t sheetNumber);
    ~SheetLinks();
    SheetLinks(SheetLinks&&) noexcept;
    SheetLinks& operator=(SheetLinks&&) noexcept;

    // url must already be in the form the book stores (percent-encoded, no fragment).
    void add(std::uint32_t row0, std::uint16_t col0, std::string_view url);
    // Ends the relationships part; false when compression failed.
    bool finish();
    bool complete() const { return finished_ && !failed_; }

    std::uint32_t sheet() const { return sheet_; } // 1-based among the book's worksheets
    std::size_t size() const { return count_; }
    // The content of the sheet part's <hyperlinks> element.
    const std::string& elements() const { return elements_; }
    // The xl/worksheets/_rels/sheetN.xml.rels part, compressed, after finish().
    const std::vector<unsigned char>& relationships() const { return compressed_; }
    std::uint32_t relationshipsCrc() const { return crc_; }
    std::uint64_t relationshipsSize() const { return size_; }

private:
    struct Compressor;
    void compress(bool last);

    std::uint32_t sheet_;
    std::size_t count_ = 0;
    std::string elements_, pending_;
    std::vector<unsigned char> compressed_;
    std::unique_ptr<Compressor> z_;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    bool finished_ = false, failed_ = false;
};

struct LinkPlacement {
    bool ok = false;
    // Only when !ok: the file could not be read or written (as opposed to a book this code does not
    // recognise, which the caller writes again with the library's own links).
    bool ioFailure = false;
    std::string reason; // the system's words for an ioFailure
};

// Puts the links into the closed book at path, rewriting it in place.
LinkPlacement placeLinks(const std::string& path, const std::vector<SheetLinks>& sheets);

} // namespace darvick::transfer::excel
