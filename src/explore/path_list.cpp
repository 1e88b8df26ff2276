/*
 * Copies each path into the newest block and keeps a view of it. reserve opens a new block when
 * the next path doesn't fit, and each block's deleter remembers its size, so the block is freed
 * the same way it was allocated.
 */
#include "explore/path_list.h"

#include <algorithm>
#include <cstring>

namespace darvick {
namespace {
constexpr std::size_t kBlockBytes = 1 << 20;
// A list that outgrows its first few blocks is a large one: its further blocks come in huge pages.
constexpr std::size_t kSmallBlocks = 1;
constexpr std::size_t kLargeBlockBytes = 2 * kLargePage;
} // namespace

void PathList::BlockFree::operator()(char* p) const {
    if (size >= kLargePage)
        freeLarge(p, size);
    else
        delete[] p;
}

char* PathList::reserve(std::size_t n) {
    if (blocks_.empty() || blockUsed_ + n > blockSize_) {
        // The first block is kBlockBytes and later ones are kLargeBlockBytes, but a block is never
        // smaller than n, so an oversized path gets a block of its own; the unused end of the full
        // block is left behind.
        blockSize_ = std::max(blocks_.size() < kSmallBlocks ? kBlockBytes : kLargeBlockBytes, n);
        char* block =
            blockSize_ >= kLargePage ? static_cast<char*>(allocateLarge(blockSize_)) : new char[blockSize_];
        blocks_.emplace_back(block, BlockFree{blockSize_});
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
}

void PathList::clear() {
    blocks_.clear();
    views_.clear();
    views_.shrink_to_fit();
    blockUsed_ = blockSize_ = 0;
}

void PathList::forgetLines() {
    if (blocks_.size() > 1)
        blocks_.resize(1);
    views_.clear();
    blockUsed_ = 0;
    if (!blocks_.empty())
        blockSize_ = blocks_.front().get_deleter().size;
}

} // namespace darvick
