// SPDX-License-Identifier: MIT
#include "dos/dos_clock.h"

#include <algorithm>

namespace machine {
namespace {

// Derives the DOS date and time from a stored starting point. The time of day is the base plus the
// whole ticks since set_at; each reading first applies passed midnights, moving the date and
// taking 24 hours off the base. set_at stays fixed between starts, so tick rounding does not build
// up.
constexpr MachineTime kDay = std::chrono::hours(24);

int days_in_month(int year, int month) {
    using namespace std::chrono;
    return static_cast<int>(unsigned{
        year_month_day_last{::std::chrono::year{year} / ::std::chrono::month{static_cast<unsigned>(month)} / last}
            .day()});
}

// Time passes for DOS only in whole timer ticks.
MachineTime in_ticks(MachineTime elapsed) {
    // Counts are microseconds: 100000 holds 1 whole tick and comes back as 54925.
    std::int64_t ticks = elapsed.count() * 1193180 / (65536LL * 1000000);
    return MachineTime{ticks * 65536LL * 1000000 / 1193180};
}

// The day's last tick: the BIOS counts 0x1800B0 ticks to a day.
constexpr MachineTime kLastTick{0x1800AFLL * 65536 * 1000000 / 1193180};

MachineTime time_of_day(const DosClock& clock, MachineTime now) {
    MachineTime t = clock.time_of_day + in_ticks(now - clock.set_at);
    // The max keeps a clock set later than the last tick, say to 23:59:59.99, from stepping back.
    if (!clock.rules.passes_midnight && t > kLastTick) return std::max(clock.time_of_day, kLastTick);
    return t;
}

// Applies every midnight passed since the last reading.
void settle(DosClock& clock, MachineTime now) {
    if (!clock.rules.rolls_at_midnight) return;
    // Loops for long gaps: 49 hours after a midnight start the date moves twice and the base
    // becomes -48 hours, leaving 01:00.
    while (time_of_day(clock, now) >= kDay) {
        clock.date = next_day(clock.date, clock.rules);
        clock.time_of_day -= kDay;
    }
}

}  // namespace

bool real_date(const DosDate& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

DosDate next_day(const DosDate& d, const DosDateRules& rules) {
    if (d.year == 1999 && d.month == 12 && d.day == 31 && !rules.reaches_2000) return {1980, 1, 1};
    if (d.year == 2000 && d.month == 2 && d.day == 28 && !rules.leap_2000) return {2000, 3, 1};
    // A day beyond the month's length, such as 30 February, fails this test and moves to the next
    // month's first.
    if (d.day < days_in_month(d.year, d.month)) return {d.year, d.month, d.day + 1};
    if (d.month < 12) return {d.year, d.month + 1, 1};
    return {d.year + 1, 1, 1};
}

bool dos_accepts(const DosDate& d, const DosDateRules& rules) {
    bool possible = rules.checks_month_length ? d.year <= 2099 && real_date(d)
                                              : d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
    if (d.year < 1980 || !possible) return false;
    return rules.accepts_29_feb_2000 || !(d.year == 2000 && d.month == 2 && d.day == 29);
}

void dos_start(DosClock& clock, DosDate date, DosTime time, MachineTime now) {
    clock.date = date;
    // Hundredths times 10000 gives microseconds: 01:00 is 360000 hundredths.
    clock.time_of_day =
        MachineTime{(((time.hour * 60LL + time.minute) * 60 + time.second) * 100 + time.hundredths) * 10000};
    clock.set_at = now;
}

DosDate dos_get_date(DosClock& clock, MachineTime now) {
    settle(clock, now);
    return clock.date;
}

DosTime dos_get_time(DosClock& clock, MachineTime now) {
    settle(clock, now);
    std::int64_t hundredths = time_of_day(clock, now).count() / 10000;
    DosTime t;
    t.hundredths = static_cast<int>(hundredths % 100);
    t.second = static_cast<int>(hundredths / 100 % 60);
    t.minute = static_cast<int>(hundredths / 6000 % 60);
    // Not wrapped at 24, so a clock that does not roll can show hour 25.
    t.hour = static_cast<int>(hundredths / 360000);
    return t;
}

}  // namespace machine
