#pragma once
// Wildcard masks for entry names: "*" any run (also empty), "?" one character, "[abc]", "[a-z]" and
// "[!0-9]" sets of characters up to U+00FF. ASCII letters match without case (in a set, a letter is a
// member when either of its cases lies in a range as written); every other character, full-width
// letters included, must be equal. A dot is an ordinary character.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick {

class Mask {
public:
    // nullopt for a malformed mask: an unclosed "[", an empty set "[]", or a set that begins with "-"
    // (also after "!"). A "-" before the closing bracket is a member ("[a-]"), and so is a lone "!"
    // ("[!]").
    static std::optional<Mask> compile(std::string_view text);

    // The whole name against the whole mask. Names are UTF-8; a byte that is not part of a valid
    // sequence stands for itself and matches only "?", "*" or itself.
    bool matches(std::string_view name) const;

private:
    struct Item {
        enum Kind { Literal, AnyOne, AnyRun, Set };
        explicit Item(Kind k, char32_t c = 0) : kind(k), ch(c) {}
        Kind kind;
        char32_t ch = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    std::vector<Item> items_;
};

bool isMalformedMask(std::string_view text);

// The malformed masks among these, in order (empty when all are well formed).
std::vector<std::string> malformedMasks(const std::vector<std::string>& masks);

// Decodes one UTF-8 character at s[i], advancing i; an invalid byte gives 0xDC00 + byte (never a
// real character, so it only equals the same invalid byte).
char32_t decodeUtf8(std::string_view s, size_t& i);

} // namespace darvick
