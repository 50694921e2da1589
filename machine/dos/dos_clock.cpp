#include "dos/dos_clock.h"

#include <algorithm>

#include "bios/services.h"
#include "dos/dos_machine.h"

namespace machine {
namespace {

constexpr MachineTime kDay = std::chrono::hours(24);

int days_in_month(int year, int month) {
    using namespace std::chrono;
    return static_cast<int>(unsigned{year_month_day_last{::std::chrono::year{year} / ::std::chrono::month{static_cast<unsigned>(month)} / last}.day()});
}

std::uint8_t to_bcd(int value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }
int from_bcd(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

bool valid_date(const DosDate& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

// Time passes for DOS only in whole timer ticks.
MachineTime in_ticks(MachineTime elapsed) {
    std::int64_t ticks = elapsed.count() * 1193180 / (65536LL * 1000000);
    return MachineTime{ticks * 65536LL * 1000000 / 1193180};
}

// The day's last tick: the BIOS counts 0x1800B0 ticks to a day.
constexpr MachineTime kLastTick{0x1800AFLL * 65536 * 1000000 / 1193180};

MachineTime time_of_day(const DosClock& clock, MachineTime now) {
    MachineTime t = clock.time_of_day + in_ticks(now - clock.set_at);
    if (!clock.rules.passes_midnight && t > kLastTick) return std::max(clock.time_of_day, kLastTick);
    return t;
}

// Applies every midnight passed since the last reading.
void settle(DosClock& clock, MachineTime now) {
    if (!clock.rules.rolls_at_midnight) return;
    while (time_of_day(clock, now) >= kDay) {
        clock.date = next_day(clock.date, clock.rules);
        clock.time_of_day -= kDay;
    }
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
    bool possible = rules.checks_month_length ? d.year <= 2099 && valid_date(d)
                                              : d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
    if (d.year < 1980 || !possible) return false;
    return rules.accepts_29_feb_2000 || !(d.year == 2000 && d.month == 2 && d.day == 29);
}

void dos_start(DosClock& clock, DosDate date, DosTime time, MachineTime now) {
    clock.date = date;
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

bool dos_set_date(DosMachine& m, DosDate date) {
    if (!dos_accepts(date, m.dos_clock.rules)) return false;
    settle(m.dos_clock, now(m.clock));
    m.dos_clock.date = date;
    Registers r;
    r.ax = pair(0x05, 0);
    r.cx = pair(to_bcd(date.year / 100), to_bcd(date.year % 100));
    r.dx = pair(to_bcd(date.month), to_bcd(date.day));
    bios_int1a(m, r);
    return true;
}

bool dos_set_time(DosMachine& m, DosTime time) {
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
        time.second > 59 || time.hundredths < 0 || time.hundredths > 99)
        return false;
    if (!m.dos_clock.rules.sets_time) return true;
    MachineTime t = now(m.clock);
    settle(m.dos_clock, t);
    dos_start(m.dos_clock, m.dos_clock.date, time, t);
    Registers r;
    r.ax = pair(0x03, 0);
    r.cx = pair(to_bcd(time.hour), to_bcd(time.minute));
    r.dx = pair(to_bcd(time.second), 0);
    bios_int1a(m, r);
    return true;
}

void dos_boot_clock(DosMachine& m) {
    Registers date;
    date.ax = pair(0x04, 0);
    bios_int1a(m, date);
    Registers time;
    time.ax = pair(0x02, 0);
    bios_int1a(m, time);
    const std::uint8_t bytes[] = {date.ch(), date.cl(), date.dh(), date.dl(), time.ch(), time.cl(), time.dh()};
    bool bcd = !date.carry && !time.carry;
    for (std::uint8_t b : bytes) bcd = bcd && (b >> 4) <= 9 && (b & 0x0F) <= 9;
    DosDate chip{from_bcd(date.ch()) * 100 + from_bcd(date.cl()), from_bcd(date.dh()), from_bcd(date.dl())};
    DosTime chip_time{from_bcd(time.ch()), from_bcd(time.cl()), from_bcd(time.dh()), 0};
    bool valid = bcd && valid_date(chip) && chip_time.hour <= 23 && chip_time.minute <= 59 && chip_time.second <= 59;
    DosDate start = kDosDateWithoutChip;
    if (valid && chip.year >= 1980 && chip.year <= 2099) start = chip;
    dos_start(m.dos_clock, start, valid ? chip_time : DosTime{}, now(m.clock));
}

}  // namespace machine
