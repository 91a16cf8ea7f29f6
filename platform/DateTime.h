// Calendar dates and local date-times, with the ISO 8601 week rules the calculation uses.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace orbisal::platform {

using TDate = std::chrono::sys_days;

// A local date and time of day, to the millisecond.
struct TDateTime {
    TDate Date{};
    std::int32_t MSecOfDay = 0;
    bool operator==(const TDateTime&) const = default;
};

std::optional<TDate> TryEncodeDate(int year, int month, int day) noexcept;
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);

int YearOf(TDate date) noexcept;
int MonthOf(TDate date) noexcept;
int DayOf(TDate date) noexcept;
// Monday 1 .. Sunday 7.
int IsoDayOfWeek(TDate date) noexcept;
// ISO 8601 week number 1..53 (the week holding the year's first Thursday is week 1).
int IsoWeekOf(TDate date) noexcept;

}  // namespace orbisal::platform
