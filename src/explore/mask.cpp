#include "explore/mask.h"

#include "platform/utf8.h"

namespace darvick {
namespace {

char32_t foldAscii(char32_t c) {
    return (c >= U'a' && c <= U'z') ? c - 32 : c;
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
            if (j < m.size() && m[j] == U'!') {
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
                if (j + 1 < m.size() && m[j + 1] == U'-') {
                    if (j + 2 >= m.size() || m[j + 2] == U']')
                        return std::nullopt;
                    hi = m[j + 2];
                    j += 2;
                }
                ++j;
                // Characters past U+00FF cannot be members of a set.
                if (lo <= 0xFF)
                    set.ranges.emplace_back(foldAscii(lo), foldAscii(hi > 0xFF ? 0xFF : hi));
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
    for (auto& c : n)
        c = foldAscii(c);
    auto one = [&](const Item& item, char32_t c) {
        switch (item.kind) {
        case Item::Literal:
            return item.ch == c;
        case Item::AnyOne:
            return true;
        case Item::Set: {
            bool in = false;
            if (c <= 0xFF)
                for (auto [lo, hi] : item.ranges)
                    if (c >= lo && c <= hi) {
                        in = true;
                        break;
                    }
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
