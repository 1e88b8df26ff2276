// Mask text and entry name: compiling never crashes, a compiled mask agrees with a plain backtracking
// matcher written from the mask rules (for masks without sets), and the obvious algebra holds.

#include "explore/mask.h"
#include "fuzz_check.h"

#include <string>
#include <vector>

using darvick::decodeUtf8;
using darvick::Mask;

namespace {

char32_t fold(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

std::vector<char32_t> chars(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();)
        out.push_back(fold(decodeUtf8(s, i)));
    return out;
}

// Table-driven matcher: at[i][j] is whether mask[i..] matches name[j..].
bool referenceMatch(const std::vector<char32_t>& m, const std::vector<char32_t>& n) {
    std::vector<std::vector<char>> at(m.size() + 1, std::vector<char>(n.size() + 1, 0));
    at[m.size()][n.size()] = 1;
    for (std::size_t i = m.size(); i-- > 0;)
        for (std::size_t j = n.size() + 1; j-- > 0;) {
            if (m[i] == U'*')
                at[i][j] = at[i + 1][j] || (j < n.size() && at[i][j + 1]);
            else if (j < n.size() && (m[i] == U'?' || m[i] == n[j]))
                at[i][j] = at[i + 1][j + 1];
        }
    return at[0][0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    auto [maskText, name] = fuzz::splitAtNul(data, size);
    if (maskText.size() > 256 || name.size() > 256)
        return 0; // the reference matcher is quadratic
    auto mask = Mask::compile(maskText);
    FUZZ_CHECK(mask.has_value() == !darvick::isMalformedMask(maskText));
    if (!mask)
        return 0;
    bool hit = mask->matches(name);

    if (maskText.find('[') == std::string_view::npos)
        FUZZ_CHECK(hit == referenceMatch(chars(maskText), chars(name)));

    // A star on either side only widens a mask; "*" takes every name.
    std::string wider = "*" + std::string(maskText) + "*";
    auto w = Mask::compile(wider);
    FUZZ_CHECK(w.has_value());
    if (hit)
        FUZZ_CHECK(w->matches(name));
    FUZZ_CHECK(Mask::compile("*")->matches(name));

    // A name always matches itself once each of "*", "?" and "[" stands in a one-character set.
    std::string self;
    for (char c : name)
        if (c == '*' || c == '?' || c == '[')
            self += std::string("[") + c + "]";
        else
            self += c;
    auto s = Mask::compile(self);
    FUZZ_CHECK(s.has_value());
    FUZZ_CHECK(s->matches(name));
    return 0;
}
