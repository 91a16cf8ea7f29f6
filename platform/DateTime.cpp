// Calendar arithmetic on std::chrono's civil calendar.
#include "platform/DateTime.h"

namespace orbisal::platform {

using namespace std::chrono;

// The range check comes before any value is built, so a negative month or day never reaches the
// unsigned casts. ok() then rejects impossible days such as 2023-02-29 or 31 April, which return
// nullopt.
std::optional<TDate> TryEncodeDate(int y, int m, int d) noexcept {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd};
}

TDateTime EncodeDateTime(int y, int m, int d, int hour, int minute, int second, int msec) {
    TDateTime dt;
    // value() throws std::bad_optional_access for an impossible date. The time fields are not
    // range-checked, so an out-of-range hour or minute just yields an out-of-range MSecOfDay.
    dt.Date = TryEncodeDate(y, m, d).value();
    dt.MSecOfDay = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    return dt;
}

int YearOf(TDate date) noexcept {
    return static_cast<int>(year_month_day{date}.year());
}

int MonthOf(TDate date) noexcept {
    return static_cast<int>(static_cast<unsigned>(year_month_day{date}.month()));
}

int DayOf(TDate date) noexcept {
    return static_cast<int>(static_cast<unsigned>(year_month_day{date}.day()));
}

int IsoDayOfWeek(TDate date) noexcept {
    return static_cast<int>(weekday{date}.iso_encoding());
}

int IsoWeekOf(TDate date) noexcept {
    // The week belongs to the year of its Thursday; count weeks from that year's 1 January.
    const TDate thursday = date + days{4 - IsoDayOfWeek(date)};
    const TDate jan1 = sys_days{year_month_day{year_month_day{thursday}.year(), January, day{1}}};
    // For example, 2021-01-01 is a Friday (5), so its Thursday is 2020-12-31. That is 365 days
    // after 2020-01-01, and 365 / 7 + 1 gives week 53 of 2020.
    return static_cast<int>((thursday - jan1).count() / 7 + 1);
}

}  // namespace orbisal::platform
