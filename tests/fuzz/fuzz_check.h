#pragma once
// What the fuzz targets share: a broken invariant aborts with a line that says which one, so libFuzzer
// keeps the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);                \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace fuzz {

// Splits the input at its first NUL byte: two independent texts from one input (the second empty when
// there is no NUL).
inline std::pair<std::string_view, std::string_view> splitAtNul(const unsigned char* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t z = all.find('\0');
    if (z == std::string_view::npos)
        return {all, {}};
    return {all.substr(0, z), all.substr(z + 1)};
}

} // namespace fuzz
