#include "explore/mask.h"

#include "platform/utf8.h"

namespace darvick {
namespace {

char32_t foldAscii(char32_t c) {
    return (c >= U'a' && c <= U'z') ? c - 32 : c;
}

// The other case of an ASCII letter; 0 (no character a set holds) for anything else.
char32_t otherCase(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 32;
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    return 0;
}

std::vector<char32_t> decodeAll(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        out.push_back(decodeUtf8(s, i));
    return out;
}

} // namespace

char32_t decodeUtf8(std::string_view s, size_t& i) {
    const auto first = static_cast<unsigned char>(s[i]);
    char32_t c = 0;
    return decodeCodePoint(s, i, c) ? c : 0xDC00 + first;
}

std::optional<Mask> Mask::compile(std::string_view text) {
    std::vector<char32_t> m = decodeAll(text);
    Mask mask;
    for (size_t i = 0; i < m.size(); ++i) {
        char32_t c = m[i];
        if (c == U'*') {
            if (mask.items_.empty() || mask.items_.back().kind != Item::AnyRun)
                mask.items_.emplace_back(Item::AnyRun);
        } else if (c == U'?') {
            mask.items_.emplace_back(Item::AnyOne);
        } else if (c == U'[') {
            Item set(Item::Set);
            size_t j = i + 1;
            // "[!]" holds the exclamation mark itself: a negation of nothing would be an empty set.
            if (j + 1 < m.size() && m[j] == U'!' && m[j + 1] != U']') {
                set.negated = true;
                ++j;
            }
            if (j < m.size() && m[j] == U'-')
                return std::nullopt;
            bool closed = false;
            while (j < m.size()) {
                if (m[j] == U']') {
                    closed = true;
                    break;
                }
                char32_t lo = m[j];
                char32_t hi = lo;
                // A "-" right before the closing bracket is a member, as in "[a-]".
                if (j + 2 < m.size() && m[j + 1] == U'-' && m[j + 2] != U']') {
                    hi = m[j + 2];
                    j += 2;
                }
                ++j;
                // Ranges are kept as written: folding their ends would change what lies between them
                // ("[0-z]" holds "_", "[A-c]" holds "Z"). Characters past U+00FF cannot be members.
                if (lo <= 0xFF)
                    set.ranges.emplace_back(lo, hi > 0xFF ? 0xFF : hi);
                else
                    set.ranges.emplace_back(1, 0); // an empty range keeps "[あ]" well formed
            }
            if (!closed || set.ranges.empty())
                return std::nullopt;
            i = j;
            mask.items_.push_back(std::move(set));
        } else {
            mask.items_.emplace_back(Item::Literal, foldAscii(c));
        }
    }
    return mask;
}

bool Mask::matches(std::string_view name) const {
    std::vector<char32_t> n = decodeAll(name);
    auto inSet = [](const Item& set, char32_t c) {
        if (c == 0 || c > 0xFF)
            return false;
        for (auto [lo, hi] : set.ranges)
            if (c >= lo && c <= hi)
                return true;
        return false;
    };
    auto one = [&](const Item& item, char32_t c) {
        switch (item.kind) {
        case Item::Literal:
            return item.ch == foldAscii(c);
        case Item::AnyOne:
            return true;
        case Item::Set: {
            // A letter is in the set when either of its cases is.
            bool in = inSet(item, c) || inSet(item, otherCase(c));
            return in != item.negated;
        }
        case Item::AnyRun:
            break;
        }
        return false;
    };
    // Greedy matching with a single backtrack point per "*": linear for the usual masks.
    size_t mi = 0, ni = 0;
    size_t starItem = SIZE_MAX, starName = 0;
    while (ni < n.size()) {
        if (mi < items_.size() && items_[mi].kind == Item::AnyRun) {
            starItem = mi++;
            starName = ni;
        } else if (mi < items_.size() && one(items_[mi], n[ni])) {
            ++mi;
            ++ni;
        } else if (starItem != SIZE_MAX) {
            mi = starItem + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    while (mi < items_.size() && items_[mi].kind == Item::AnyRun)
        ++mi;
    return mi == items_.size();
}

bool isMalformedMask(std::string_view text) {
    return !Mask::compile(text).has_value();
}

std::vector<std::string> malformedMasks(const std::vector<std::string>& masks) {
    std::vector<std::string> out;
    for (const auto& m : masks)
        if (isMalformedMask(m))
            out.push_back(m);
    return out;
}

} // namespace darvick
