// The system clock, behind one function so that tests can fix the time.
#pragma once

#include <cstdint>

struct ClockReading {
    int16_t year;        // four digits
    int16_t month;       // 1..12
    int16_t day;         // 1..31
    int16_t hour;        // 0..23
    int16_t minute;      // 0..59
    int16_t second;      // 0..59
    int16_t hundredths;  // 0..99
};

// The local date and time now, or the fixed reading when one is set.
ClockReading readClock();

// Fix the time that readClock returns (tests); nullptr returns to the system clock.
void fixClock(const ClockReading* reading);
