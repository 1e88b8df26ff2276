#pragma once
// Memory for the few very large arrays of a big walk (the search list's text and its index). Filled
// page by page, a million-line list costs thousands of page faults; allocations of 2 MiB and more are
// instead mapped on 2 MiB boundaries and offered to the kernel for huge pages, so that one fault fills
// 2 MiB. Where the system does not give huge pages this is ordinary mapped memory.

#include <cstddef>
#include <memory>
#include <new>

namespace darvick {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// bytes rounded up to whole 2 MiB pages, aligned to them; throws std::bad_alloc.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes);

// std::allocator, except that allocations of kLargePage and more use allocateLarge.
template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargePage)
            return static_cast<T*>(allocateLarge(bytes));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargePage)
            freeLarge(p, bytes);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U> friend bool operator==(const LargeAllocator&, const LargeAllocator<U>&) noexcept {
        return true;
    }
};

} // namespace darvick
