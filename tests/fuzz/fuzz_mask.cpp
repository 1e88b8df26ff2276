// Mask text and entry name: compiling never crashes, a compiled mask agrees with a plain table-driven
// matcher written from the mask rules (sets and the malformed ones included), and the obvious algebra
// holds.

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

char32_t lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

std::vector<char32_t> chars(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();)
        out.push_back(decodeUtf8(s, i));
    return out;
}

// One position of a mask: a character, "?", "*" or a set of ranges (ends as written).
struct Token {
    enum Kind { Char, One, Run, Set } kind = Char;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool takes(char32_t c) const {
        if (kind == One)
            return true;
        if (kind == Char)
            return fold(ch) == fold(c);
        bool in = false;
        for (char32_t x : {c, fold(c), lower(c)})
            for (auto [lo, hi] : ranges)
                in = in || (x <= 0xFF && lo <= x && x <= hi);
        return in != negated;
    }
};

// False for a malformed mask: an unclosed set, "[]", or a set whose first member is "-".
bool tokens(const std::vector<char32_t>& m, std::vector<Token>& out) {
    for (std::size_t i = 0; i < m.size(); ++i) {
        Token t;
        if (m[i] == U'*') {
            t.kind = Token::Run;
        } else if (m[i] == U'?') {
            t.kind = Token::One;
        } else if (m[i] != U'[') {
            t.ch = m[i];
        } else {
            t.kind = Token::Set;
            std::size_t close = i + 1;
            while (close < m.size() && m[close] != U']')
                ++close;
            if (close >= m.size())
                return false;
            std::vector<char32_t> body(m.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       m.begin() + static_cast<std::ptrdiff_t>(close));
            if (body.size() > 1 && body[0] == U'!') {
                t.negated = true;
                body.erase(body.begin());
            }
            if (body.empty() || body[0] == U'-')
                return false;
            for (std::size_t k = 0; k < body.size(); ++k) {
                if (k + 2 < body.size() && body[k + 1] == U'-') {
                    t.ranges.emplace_back(body[k], body[k + 2]);
                    k += 2;
                } else {
                    t.ranges.emplace_back(body[k], body[k]);
                }
            }
            i = close;
        }
        out.push_back(std::move(t));
    }
    return true;
}

// at[i][j] is whether mask[i..] matches name[j..].
bool referenceMatch(const std::vector<Token>& m, const std::vector<char32_t>& n) {
    std::vector<std::vector<char>> at(m.size() + 1, std::vector<char>(n.size() + 1, 0));
    at[m.size()][n.size()] = 1;
    for (std::size_t i = m.size(); i-- > 0;)
        for (std::size_t j = n.size() + 1; j-- > 0;) {
            if (m[i].kind == Token::Run)
                at[i][j] = at[i + 1][j] || (j < n.size() && at[i][j + 1]);
            else if (j < n.size() && m[i].takes(n[j]))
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
    std::vector<Token> reference;
    FUZZ_CHECK(mask.has_value() == tokens(chars(maskText), reference));
    if (!mask)
        return 0;
    bool hit = mask->matches(name);
    FUZZ_CHECK(hit == referenceMatch(reference, chars(name)));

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
