#pragma once
// The search list: paths in walk order, stored back to back in large blocks so that a million entries
// cost their bytes and one view each. Views stay valid while the list lives (blocks never move).

#include "platform/large_memory.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace darvick {

class PathList {
public:
    PathList() = default;
    PathList(PathList&&) noexcept = default;
    PathList& operator=(PathList&&) noexcept = default;

    void append(std::string_view path) { append(path, {}); }
    // Appends head + tail as one path without building it first.
    void append(std::string_view head, std::string_view tail);

    std::size_t size() const { return views_.size(); }
    bool empty() const { return views_.empty(); }
    std::string_view operator[](std::size_t i) const { return views_[i]; }
    auto begin() const { return views_.begin(); }
    auto end() const { return views_.end(); }
    void clear();
    // Empties the list but keeps its first block for the lines to come: cheap enough to call per line.
    void forgetLines();

private:
    char* reserve(std::size_t n);

    struct BlockFree {
        std::size_t size;
        void operator()(char* p) const;
    };
    std::vector<std::unique_ptr<char[], BlockFree>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
    std::vector<std::string_view, LargeAllocator<std::string_view>> views_;
};

} // namespace darvick
