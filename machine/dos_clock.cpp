/*
 * Keeps DOS's date and time as a base reading plus the machine time elapsed since it was set, so
 * nothing has to run between readings. A reading first carries passed midnights into the date, one
 * next_day at a time, then adds the elapsed time to the base. Setting the date or time settles the
 * old clock first and then hands the accepted value to the BIOS's clock chip.
 */
#include "dos_clock.h"

#include "bios.h"
#include "machine.h"

namespace machine {
namespace {

constexpr MachineTime kDay = std::chrono::hours(24);

int days_in_month(int year, int month) {
    using namespace std::chrono;
    // This is the plain calendar, in which February 2000 has 29 days; next_day and dos_accepts lay
    // the DOS rules over it.
    return static_cast<int>(unsigned{year_month_day_last{::std::chrono::year{year} / ::std::chrono::month{static_cast<unsigned>(month)} / last}.day()});
}

bool valid(const DosDate& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

// Time passes for DOS only in whole timer ticks.
MachineTime in_ticks(MachineTime elapsed) {
    // Integer division drops the unfinished tick: 1,000,000 microseconds make 18 ticks, which
    // convert back to 988,658 microseconds.
    std::int64_t ticks = elapsed.count() * 1193180 / (65536LL * 1000000);
    return MachineTime{ticks * 65536LL * 1000000 / 1193180};
}

MachineTime time_of_day(const DosClock& clock, MachineTime now) { return clock.time_of_day + in_ticks(now - clock.set_at); }

// Applies every midnight passed since the last reading.
void settle(DosClock& clock, MachineTime now) {
    // The day comes off the base and set_at stays, so the tick count runs on unbroken. Set at
    // 23:00 and read two hours later, the sum of 25 h moves the date once and leaves a base of -1
    // h.
    while (time_of_day(clock, now) >= kDay) {
        clock.date = next_day(clock.date, clock.rules);
        clock.time_of_day -= kDay;
    }
}

}  // namespace

DosDate next_day(const DosDate& d, const DosDateRules& rules) {
    // The two exceptions must come before the calendar steps, which would otherwise go on to 1
    // January or 29 February 2000.
    if (d.year == 1999 && d.month == 12 && d.day == 31 && !rules.reaches_2000) return {1980, 1, 1};
    if (d.year == 2000 && d.month == 2 && d.day == 28 && !rules.leap_2000) return {2000, 3, 1};
    if (d.day < days_in_month(d.year, d.month)) return {d.year, d.month, d.day + 1};
    if (d.month < 12) return {d.year, d.month + 1, 1};
    return {d.year + 1, 1, 1};
}

bool dos_accepts(const DosDate& d, const DosDateRules& rules) {
    if (d.year < 1980 || d.year > 2099 || !valid(d)) return false;
    return rules.accepts_29_feb_2000 || !(d.year == 2000 && d.month == 2 && d.day == 29);
}

void dos_start(DosClock& clock, DosDate date, DosTime time, MachineTime now) {
    clock.date = date;
    // Hundredths times 10000 are microseconds: 00:01:02.03 is 6203 hundredths, or 62,030,000.
    clock.time_of_day = MachineTime{(((time.hour * 60LL + time.minute) * 60 + time.second) * 100 + time.hundredths) * 10000};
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
    t.hour = static_cast<int>(hundredths / 360000);
    return t;
}

bool dos_set_date(Machine& m, DosDate date) {
    if (!dos_accepts(date, m.dos.rules)) return false;
    // Midnights already passed belong to the old date; left pending, they would push the new one
    // forward at the next reading.
    settle(m.dos, now(m.clock));
    m.dos.date = date;
    bios_set_rtc_date(m, date.year, date.month, date.day);
    return true;
}

bool dos_set_time(Machine& m, DosTime time) {
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
        time.second > 59 || time.hundredths < 0 || time.hundredths > 99)
        return false;
    MachineTime t = now(m.clock);
    settle(m.dos, t);
    // The settled date goes back in with the new time, and the same t serves both steps so no
    // midnight can fall between them.
    dos_start(m.dos, m.dos.date, time, t);
    bios_set_rtc_time(m, time.hour, time.minute, time.second);
    return true;
}

}  // namespace machine
