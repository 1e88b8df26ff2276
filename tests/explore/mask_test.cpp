#include "explore/mask.h"

#include <gtest/gtest.h>

using namespace darvick;

TEST(Mask, MatchingRules) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "", true},
        {"*", "anything.txt", true},
        {"*.*", "noext", false}, // a dot is an ordinary character
        {"*.*", "a.b", true},
        {"*.txt", "README.TXT", true}, // ASCII letters without case
        {"*.txt", "a.txt.bak", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "aあc", true}, // ? is one character, not one byte
        {"[abc]x", "Bx", true},
        {"[a-c]x", "dx", false},
        {"[!0-9]*", "9lives", false},
        {"[!0-9]*", "lives9", true},
        {"[!a]", "あ", true}, // a character past U+00FF is never in a set
        {"[あ]", "あ", false},
        {"[é]", "é", true},          // U+00E9 is inside the set range
        {"ａｂｃ", "ＡＢＣ", false}, // full-width letters keep their case
        {"写真*", "写真2024", true},
        {"*.tmp", "x.tmp", true},
        {"Photos", "photos", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*\xff", "x\xff", true}, // invalid UTF-8 matches itself
        {"[z-a]*", "m", false},   // a reversed range holds nothing
        {"[!z-a]", "m", true},
        // Only letters fold: a range keeps what lies between its ends as written.
        {"[0-z]", "_", true},
        {"[0-z]", "Q", true},
        {"[A-c]", "Z", true},
        {"[A-c]", "z", true}, // Z is in the range
        {"[A-c]", "_", true},
        {"[A-c]", "d", true}, // so is D
        {"[A-c]", "~", false},
        {"[a-z]", "_", false},
        {"[a-z]", "Q", true},
        {"[!a-z]", "Q", false},
        {"[!A-c]", "_", false},
        {"[_]", "_", true},
        // A "-" before the closing bracket, and a lone "!", are members.
        {"[a-]", "-", true},
        {"[a-]", "A", true},
        {"[a-]", "b", false},
        {"[!]", "!", true},
        {"[!]", "a", false},
        {"[!]]", "!]", true},
        {"[!!]", "a", true},
    };
    for (const auto& c : cases) {
        auto m = Mask::compile(c.mask);
        ASSERT_TRUE(m) << c.mask;
        EXPECT_EQ(m->matches(c.name), c.match) << c.mask << " vs " << c.name;
    }
}

TEST(Mask, MalformedMasksAreRefusedNotCrashed) {
    for (const char* bad :
         {"[", "ab[c", "[]", "[]]x", "[-a]", "[-]", "[!-a]", "x[a-", "[!", "[a-b", "*[", "[\xFF"})
        EXPECT_TRUE(isMalformedMask(bad)) << bad;
    for (const char* good : {"]", "a]", "[a-b]", "[!a]", "*", "", "[z-a]", "[\xFF]", "[a-]", "[!]"})
        EXPECT_FALSE(isMalformedMask(good)) << good;
    EXPECT_EQ(malformedMasks({"ok*", "[", "fine", "[]"}), (std::vector<std::string>{"[", "[]"}));
}
