/*
 * Checks that encoded dates give ISO week numbers and ISO weekdays (Monday 1 to Sunday 7),
 * including dates where week 1 starts in December or week 53 runs into January. It also checks
 * that year, month and day read back unchanged, and that dates which do not exist are refused.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

namespace orbisal::platform {
namespace {

TEST(DateTime, NumbersIsoWeeksAndWeekdays) {
    const struct {
        int y, m, d, week, weekday;
    } cases[] = {
        {2024, 12, 30, 1, 1}, {2024, 1, 1, 1, 1}, {2023, 1, 1, 52, 7}, {2020, 12, 31, 53, 4},
        {2021, 1, 3, 53, 7},  {2021, 1, 4, 1, 1}, {2024, 2, 29, 9, 4}, {2026, 12, 12, 50, 6},
    };
    for (const auto& c : cases) {
        // value() throws if the date is refused, so a bad row in the table fails loudly rather
        // than testing an empty date.
        const TDate date = TryEncodeDate(c.y, c.m, c.d).value();
        EXPECT_EQ(IsoWeekOf(date), c.week) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(IsoDayOfWeek(date), c.weekday) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(YearOf(date), c.y);
        EXPECT_EQ(MonthOf(date), c.m);
        EXPECT_EQ(DayOf(date), c.d);
    }
}

TEST(DateTime, RefusesDatesThatDoNotExist) {
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1));
    // Year 0 is refused even though month and day are in range.
    EXPECT_FALSE(TryEncodeDate(0, 1, 1));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29));
}

}  // namespace
}  // namespace orbisal::platform
