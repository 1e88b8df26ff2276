#include "platform/dir_listing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using darvick::listingLess;

namespace {

// The order by its definition: ASCII letters folded to upper case, then the raw bytes.
bool foldedLess(const std::string& a, const std::string& b) {
    auto fold = [](const std::string& s) {
        std::string out = s;
        for (char& c : out)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        return out;
    };
    const std::string fa = fold(a), fb = fold(b);
    auto ua = [](const std::string& s) { return std::basic_string<unsigned char>(s.begin(), s.end()); };
    if (fa != fb)
        return ua(fa) < ua(fb);
    return ua(a) < ua(b);
}

} // namespace

TEST(ListingOrder, FoldsLettersPastLongSharedRuns) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"abc", "ABD", true},
        {"ABD", "abc", false},
        {"libfoo-1.2.3.so.Alpha", "libfoo-1.2.3.so.beta", true},  // differs past two whole words
        {"libfoo-1.2.3.so.beta", "LIBFOO-1.2.3.SO.ALPHA", false}, // case differs in every word
        {"0123456789abcdefX", "0123456789ABCDEFx", false},        // equal folded: raw bytes decide
        {"0123456789ABCDEFx", "0123456789abcdefX", true},
        {"sameprefix", "sameprefix.txt", true},
        {"a_b", "aZb", false}, // '_' sorts after the folded 'Z'
        {"caf\xc3\xa9", "cafe", false},
        {"x", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(listingLess(c.a, c.b), c.less);
    }

    // Names sharing runs of every length, with a case change or a differing byte anywhere.
    std::mt19937 gen(28);
    const std::string alphabet = "aAbBzZ_.-09\xc3\xa9";
    for (int round = 0; round < 20000; ++round) {
        std::string a(gen() % 24, 'q');
        for (char& ch : a)
            ch = alphabet[gen() % alphabet.size()];
        std::string b = a;
        if (!b.empty() && gen() % 4 != 0)
            b[gen() % b.size()] = alphabet[gen() % alphabet.size()];
        if (gen() % 3 == 0)
            b += alphabet[gen() % alphabet.size()];
        ASSERT_EQ(listingLess(a, b), foldedLess(a, b)) << a << " / " << b;
    }
}
