// Local date and time from the system clock, or a fixed reading for tests.
#include "platform/clock.h"

#include <ctime>

namespace {
bool gFixed = false;
ClockReading gReading;
}  // namespace

ClockReading readClock() {
    if (gFixed) return gReading;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    ClockReading r;
    r.year = static_cast<int16_t>(local.tm_year + 1900);
    r.month = static_cast<int16_t>(local.tm_mon + 1);
    r.day = static_cast<int16_t>(local.tm_mday);
    r.hour = static_cast<int16_t>(local.tm_hour);
    r.minute = static_cast<int16_t>(local.tm_min);
    r.second = static_cast<int16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // leap second
    r.hundredths = static_cast<int16_t>(ts.tv_nsec / 10000000L);
    return r;
}

void fixClock(const ClockReading* reading) {
    gFixed = reading != nullptr;
    if (reading) gReading = *reading;
}
