#pragma once
// The package container: a zip file written front to back to an open descriptor, each part deflated,
// its checksum and sizes in a data descriptor after it and in the central directory; zip64 records
// wherever a size, an offset or the number of parts outgrows the plain format. Every write is checked:
// the first failure is kept and ends all later writing.

#include "transfer/excel/deflate_pieces.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer::excel {

class ZipFile {
public:
    // zip64From: sizes and offsets from this one on take zip64 records (lowered only to try them).
    explicit ZipFile(int fd, std::uint64_t zip64From = 0xFFFFFFFFu) : fd_(fd), zip64From_(zip64From) {
        buffer_.reserve(kBufferBytes + 1024);
    }

    // One part, the texts one after another (each ready to be waited for).
    void add(std::string_view name, std::initializer_list<const DeflatedText*> texts);
    void add(std::string_view name, const std::vector<const DeflatedText*>& texts);
    // A small part kept uncompressed (a package's type, which readers look for at a fixed place).
    void addStored(std::string_view name, std::string_view text);
    // A small part given whole.
    void add(std::string_view name, std::string_view text);
    // The central directory; false on any failure of this file.
    bool finish();
    // errno of the first failure, 0 if none.
    int error() const { return error_; }

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0, raw = 0, offset = 0;
        bool big = false; // the local header and the data descriptor have zip64 sizes
        bool stored = false;
    };
    template <class Texts> void addTexts(std::string_view name, const Texts& texts);
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

    void put(const void* data, std::size_t size);
    void put16(std::uint16_t v);
    void put32(std::uint32_t v);
    void put64(std::uint64_t v);
    void flush();

    int fd_;
    std::uint64_t zip64From_;
    int error_ = 0;
    std::uint64_t offset_ = 0; // bytes given to put()
    std::string buffer_;
    std::vector<Entry> entries_;
};

} // namespace darvick::transfer::excel
