// The local date and time, through one function that tests can pin.
#pragma once

#include <functional>

#include "platform/DateTime.h"

namespace orbisal::platform {

TDateTime Now();

// Replaces the clock until the returned guard goes out of scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(std::function<TDateTime()> clock);
    explicit ScopedClock(TDateTime fixed) : ScopedClock([fixed] { return fixed; }) {}
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::function<TDateTime()> saved_;
};

}  // namespace orbisal::platform
