// Local time from the C library (the process's time zone).
#include "platform/Clock.h"

#include <sys/time.h>
#include <ctime>

namespace orbisal::platform {
namespace {

TDateTime SystemNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    const std::time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    // tm_sec can be 60 on a leap second, so it is clamped to 59. Milliseconds are the microseconds
    // truncated: 999999 µs gives 999.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                          static_cast<int>(tv.tv_usec / 1000));
}

std::function<TDateTime()>& Source() {
    // Set on first use, so Now() works before any ScopedClock; every ScopedClock swaps this same
    // object.
    static std::function<TDateTime()> source = SystemNow;
    return source;
}

}  // namespace

TDateTime Now() {
    return Source()();
}

// Keeps the current source before replacing it. Nested guards restore the right clock only when
// they are destroyed in reverse order.
ScopedClock::ScopedClock(std::function<TDateTime()> clock) : saved_(Source()) {
    Source() = std::move(clock);
}

ScopedClock::~ScopedClock() {
    Source() = std::move(saved_);
}

}  // namespace orbisal::platform
