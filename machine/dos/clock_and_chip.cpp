// SPDX-License-Identifier: MIT
#include "dos/clock_and_chip.h"

#include "bios/services.h"

namespace machine {
namespace {

// Keeps DOS's own clock and the clock chip in step. Setting a date or time changes the DOS clock
// first and then hands the same value in BCD to the BIOS; boot goes the other way, reading both
// from the BIOS and starting the DOS clock from them.
std::uint8_t to_bcd(int value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }
int from_bcd(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

}  // namespace

bool dos_set_date(DosMachine& m, DosDate date) {
    if (!dos_accepts(date, m.dos_clock.rules)) return false;
    dos_get_date(m.dos_clock, now(m.clock));  // the midnights passed so far, before the new date
    m.dos_clock.date = date;
    Registers r;
    r.ax = pair(0x05, 0);
    r.cx = pair(to_bcd(date.year / 100), to_bcd(date.year % 100));
    r.dx = pair(to_bcd(date.month), to_bcd(date.day));
    bios_int1a(m, r);
    return true;
}

bool dos_set_time(DosMachine& m, DosTime time) {
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 59 ||
        time.hundredths < 0 || time.hundredths > 99)
        return false;
    if (!m.dos_clock.rules.sets_time) return true;
    MachineTime t = now(m.clock);
    // The date is settled at the same instant t that the clock restarts from, so midnights already
    // passed count once and are not lost with the old time.
    dos_start(m.dos_clock, dos_get_date(m.dos_clock, t), time, t);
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
    // A nibble above 9 is no digit: 0x1A would otherwise decode as 20.
    for (std::uint8_t b : bytes) bcd = bcd && (b >> 4) <= 9 && (b & 0x0F) <= 9;
    DosDate chip{from_bcd(date.ch()) * 100 + from_bcd(date.cl()), from_bcd(date.dh()), from_bcd(date.dl())};
    DosTime chip_time{from_bcd(time.ch()), from_bcd(time.cl()), from_bcd(time.dh()), 0};
    bool valid = bcd && real_date(chip) && chip_time.hour <= 23 && chip_time.minute <= 59 && chip_time.second <= 59;
    DosDate start = kDosDateWithoutChip;
    if (valid && chip.year >= 1980 && chip.year <= 2099) start = chip;
    // The DOS year range does not affect the time: a real date in 1979 gives the default date with
    // the chip's time, while a carry or bad digit loses both.
    dos_start(m.dos_clock, start, valid ? chip_time : DosTime{}, now(m.clock));
}

}  // namespace machine
