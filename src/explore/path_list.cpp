#include "explore/path_list.h"

#include <algorithm>
#include <cstring>

namespace darvick {
namespace {
constexpr std::size_t kBlockBytes = 1 << 20;
}

char* PathList::reserve(std::size_t n) {
    if (blocks_.empty() || blockUsed_ + n > blockSize_) {
        blockSize_ = std::max(kBlockBytes, n);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    blockUsed_ += n;
    return at;
}

void PathList::append(std::string_view head, std::string_view tail) {
    std::size_t n = head.size() + tail.size();
    char* at = reserve(n == 0 ? 1 : n);
    if (!head.empty())
        std::memcpy(at, head.data(), head.size());
    if (!tail.empty())
        std::memcpy(at + head.size(), tail.data(), tail.size());
    views_.emplace_back(at, n);
    textBytes_ += n;
}

void PathList::clear() {
    blocks_.clear();
    views_.clear();
    views_.shrink_to_fit();
    blockUsed_ = blockSize_ = textBytes_ = 0;
}

} // namespace darvick
