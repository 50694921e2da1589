#include "dos_clock.h"

#include "bios.h"
#include "machine.h"

namespace machine {
namespace {

constexpr std::int64_t kTickNumerator = 1193180;     // timer input, Hz
constexpr std::int64_t kTickDenominator = 65536;     // counts per tick

int days_in_month(int year, int month) {
    using namespace std::chrono;
    return static_cast<int>(unsigned{year_month_day_last{::std::chrono::year{year} / ::std::chrono::month{static_cast<unsigned>(month)} / last}.day()});
}

bool valid(const DosDate& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

std::int64_t elapsed_ticks(MachineTime since) { return since.count() * kTickNumerator / (kTickDenominator * 1000000); }

// Applies every midnight passed since the last reading.
void settle(DosClock& clock, MachineTime now) {
    std::int64_t ticks = clock.ticks_base + elapsed_ticks(now - clock.set_at);
    while (ticks >= kTicksPerDay) {
        clock.date = next_day(clock.date, clock.rules);
        clock.ticks_base -= kTicksPerDay;
        ticks -= kTicksPerDay;
    }
}

std::int64_t ticks_of(const DosTime& t) {
    std::int64_t hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    return (hundredths * kTickNumerator + kTickDenominator * 50) / (kTickDenominator * 100);
}

}  // namespace

DosDate next_day(const DosDate& d, const DosDateRules& rules) {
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
    clock.ticks_base = ticks_of(time);
    clock.set_at = now;
}

DosDate dos_get_date(DosClock& clock, MachineTime now) {
    settle(clock, now);
    return clock.date;
}

DosTime dos_get_time(DosClock& clock, MachineTime now) {
    settle(clock, now);
    std::int64_t ticks = clock.ticks_base + elapsed_ticks(now - clock.set_at);
    std::int64_t hundredths = ticks * kTickDenominator * 100 / kTickNumerator;
    DosTime t;
    t.hundredths = static_cast<int>(hundredths % 100);
    t.second = static_cast<int>(hundredths / 100 % 60);
    t.minute = static_cast<int>(hundredths / 6000 % 60);
    t.hour = static_cast<int>(hundredths / 360000);
    return t;
}

bool dos_set_date(Machine& m, DosDate date) {
    if (!dos_accepts(date, m.dos.rules)) return false;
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
    dos_start(m.dos, m.dos.date, time, t);
    bios_set_rtc_time(m, time.hour, time.minute, time.second);
    return true;
}

}  // namespace machine
