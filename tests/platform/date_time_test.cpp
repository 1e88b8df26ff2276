#include "platform/date_time.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace darvick;

namespace {
// Runs the body with TZ set, restoring the old zone afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};
} // namespace

TEST(DateTime, FormatsJapaneseStyleAndDropsMidnight) {
    ZoneGuard tz("Asia/Tokyo");
    // 2024-03-05 00:07:02 UTC is 9:07:02 in Tokyo.
    EXPECT_EQ(formatDateTime({1709597222, 0}), "2024/03/05 9:07:02");
    EXPECT_EQ(formatDateTime({1709564400, 0}), "2024/03/05");      // Tokyo midnight
    EXPECT_EQ(formatDateTime({1709564400, 500000}), "2024/03/05"); // below a millisecond
    EXPECT_EQ(formatDateTime({1709564400, 2000000}), "2024/03/05 0:00:00");
    EXPECT_EQ(formatDate({1709597222, 0}), "2024/03/05");
}

TEST(DateTime, UsesTheOffsetInForceAtThatDate) {
    ZoneGuard tz("Europe/Berlin");
    // Winter (UTC+1) and summer (UTC+2) stamps, both formatted and read back.
    EXPECT_EQ(formatDateTime({1704110400, 0}), "2024/01/01 13:00:00");
    EXPECT_EQ(formatDateTime({1719835200, 0}), "2024/07/01 14:00:00");
    EXPECT_EQ(parseDateTime("2024/01/01 13:00:00")->sec, 1704110400);
    EXPECT_EQ(parseDateTime("2024/07/01 14:00:00")->sec, 1719835200);
    // Across the hour of the spring change: the cache must not reuse the old offset.
    EXPECT_EQ(formatDateTime({1711846800 - 1, 0}), "2024/03/31 1:59:59");
    EXPECT_EQ(formatDateTime({1711846800, 0}), "2024/03/31 3:00:00");
}

TEST(DateTime, ParsesWhatItWritesAndRefusesTheRest) {
    ZoneGuard tz("Asia/Tokyo");
    for (std::int64_t t : {0LL, 1709597222LL, 1709564400LL, 4102444799LL}) {
        auto text = formatDateTime({t, 0});
        auto back = parseDateTime(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->sec, t) << text;
    }
    EXPECT_EQ(parseDateTime("2024/3/5 9:07")->sec, 1709597220);
    for (const char* bad : {"", "2024/13/01", "2023/02/29", "2024/01/01 24:00:00", "2024-01-01",
                            "2024/01/01x", "2024/01/01 9:07:02 extra"})
        EXPECT_FALSE(parseDateTime(bad)) << bad;
}

// Texts are kept per second: two seconds that share a place in the keep, and the same second after a
// change of zone, must each get their own text.
TEST(DateTime, RepeatedSecondsKeepTheirOwnTextAndFollowTheZone) {
    const std::int64_t t = 1709597222;
    {
        ZoneGuard tz("Asia/Tokyo");
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(formatDateTime({t, 0}), "2024/03/05 9:07:02");
            EXPECT_EQ(formatDateTime({t + 512, 0}), "2024/03/05 9:15:34");
            EXPECT_EQ(formatDateTime({t + 512 * 4096, 0}), "2024/03/29 15:39:34");
        }
    }
    ZoneGuard tz("Europe/Berlin");
    EXPECT_EQ(formatDateTime({t, 0}), "2024/03/05 1:07:02");
}
