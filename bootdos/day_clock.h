// SPDX-License-Identifier: MIT
// The DOS clock's arithmetic, apart from the BIOS calls: the date and how a
// tick count read from the BIOS moves it. Freestanding, so the host's tests
// build it too.
#pragma once
#include <cstdint>

namespace kdos {

struct Date {
    uint16_t year;
    uint8_t month, day;
};

enum : uint32_t { TICKS_PER_DAY = 0x1800B0 };

inline bool leap(uint16_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline uint8_t days_in(uint16_t year, uint8_t month) {
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

inline Date next_day(Date d) {
    if (++d.day <= days_in(d.year, d.month)) return d;
    d.day = 1;
    if (++d.month <= 12) return d;
    d.month = 1;
    d.year++;
    return d;
}

inline Date days_after(Date d, uint16_t days) {
    while (days-- > 0) d = next_day(d);
    return d;
}

// What one read of INT 1Ah 00h tells. A BIOS that wraps its count to 0 at a
// day's ticks sets the midnight flag as it wraps; one that does not (DOSBox's)
// lets the count run past a day's ticks and never sets the flag. Each day's
// ticks still in the count is a midnight the flag did not report, so a flag
// and an over-count in one read are both counted. A flag is one midnight
// whatever its value, as BIOSes differ in whether they count.
struct TickRead {
    uint16_t midnights;
    uint32_t ticks;   // today's, below a day's
    bool count_over;  // the BIOS's count must be set back to ticks
};

inline TickRead read_ticks(uint32_t count, uint8_t midnight_flag) {
    return TickRead{static_cast<uint16_t>(count / TICKS_PER_DAY + (midnight_flag != 0 ? 1 : 0)), count % TICKS_PER_DAY,
                    count >= TICKS_PER_DAY};
}

}  // namespace kdos
