/*
 * Hands out anonymous private mappings rounded up to whole kLargePage units and aligned to one,
 * advising the kernel to back them with huge pages; freeLarge must get the same byte count, since
 * it unmaps the rounded size.
 */
#include "platform/large_memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace darvick {
namespace {

std::size_t roundedUp(std::size_t bytes) {
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

} // namespace

void* allocateLarge(std::size_t bytes) {
    const std::size_t size = roundedUp(bytes);
    // One page more than needed, so that a 2 MiB boundary lies inside; the ends are given back.
    void* p = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start)
        munmap(p, aligned - start);
    // Whatever lies past the aligned block is given back, leaving exactly size bytes mapped from
    // aligned.
    if (const std::size_t tail = start + size + kLargePage - (aligned + size); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void freeLarge(void* p, std::size_t bytes) {
    if (p)
        munmap(p, roundedUp(bytes));
}

} // namespace darvick
