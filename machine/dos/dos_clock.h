// SPDX-License-Identifier: MIT
// The DOS date and time of day. The time moves in BIOS timer ticks
// (65536/1193180 s, about 18.2 a second) and DOS moves its date on at each
// midnight; how that date moves at the year 2000 and its leap day is the
// machine's.
#pragma once

#include <chrono>
#include <cstdint>

#include "hw/clock.h"

namespace machine {

struct DosDate {
    int year = 1980;
    int month = 1;
    int day = 1;
    friend bool operator==(const DosDate&, const DosDate&) = default;
};

struct DosTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    friend bool operator==(const DosTime&, const DosTime&) = default;
};

struct DosDateRules {
    bool reaches_2000 = true;         // else 31 Dec 1999 rolls to 1 Jan 1980
    bool leap_2000 = true;            // else 28 Feb 2000 rolls to 1 Mar 2000
    bool accepts_29_feb_2000 = true;  // else setting it by hand is refused
    bool sets_time = true;            // else setting the time answers success and changes nothing
    bool rolls_at_midnight = true;    // else the date stays and the time of day counts on past 24:00
    // Else the clock stands still at the day's last tick, 23:59:59.94: a DOS
    // that waits for the BIOS's midnight flag, on a BIOS whose tick count
    // runs past a day's ticks without raising it.
    bool passes_midnight = true;
    // Else a date is taken with any year from 1980, any month 1-12 and any
    // day 1-31, whatever the month's length (30 February included).
    bool checks_month_length = true;
};

// Where DOS starts its date when the chip gives none it takes (or there is no chip).
inline constexpr DosDate kDosDateWithoutChip{1980, 1, 4};

struct DosClock {
    DosDateRules rules{};
    DosDate date{};
    MachineTime time_of_day{0};  // at set_at
    MachineTime set_at{0};
};

// A day of the calendar: month 1-12, day within the month's length.
bool real_date(const DosDate& d);
DosDate next_day(const DosDate& d, const DosDateRules& rules);
bool dos_accepts(const DosDate& d, const DosDateRules& rules);

// Starts the clock at a date and time without touching the clock chip (POST).
void dos_start(DosClock& clock, DosDate date, DosTime time, MachineTime now);
DosDate dos_get_date(DosClock& clock, MachineTime now);
DosTime dos_get_time(DosClock& clock, MachineTime now);

}  // namespace machine
