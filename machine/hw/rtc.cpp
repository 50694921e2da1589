// SPDX-License-Identifier: MIT
#include "hw/rtc.h"

#include <optional>

namespace machine {
namespace {

using namespace cmos;
using std::chrono::sys_seconds;
constexpr MachineTime kSecond = std::chrono::seconds{1};
constexpr MachineTime kUipLead = std::chrono::microseconds{244};
// The host-clock chip raises UIP by the emulator's own millisecond ticks.
constexpr MachineTime kHostUipEvery = std::chrono::milliseconds{1};
constexpr MachineTime kHostUipFor = std::chrono::microseconds{2};
// What the host-clock chip keeps of a byte written to its RAM.
constexpr std::uint8_t kHostRamBits = 0x7F;

std::uint8_t to_bcd(int value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); }
int from_bcd(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }
bool is_bcd(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

bool is_alarm(std::uint8_t reg) { return reg == kSecondsAlarm || reg == kMinutesAlarm || reg == kHoursAlarm; }
// The registers that hold the date and time, the century among them.
bool is_clock(const Rtc& rtc, std::uint8_t reg) {
    return (reg <= kYear && !is_alarm(reg)) || reg == rtc.century_register;
}

// A moment as the clock registers show it, before BCD.
struct Calendar {
    int century, year, month, day, weekday, hour, minute, second;  // weekday: Sunday = 1
};

Calendar calendar_of(sys_seconds t) {
    using namespace std::chrono;
    auto midnight = floor<days>(t);
    year_month_day date{midnight};
    hh_mm_ss time{t - midnight};
    int y = static_cast<int>(date.year());
    return {y / 100 % 100,
            y % 100,
            static_cast<int>(unsigned{date.month()}),
            static_cast<int>(unsigned{date.day()}),
            static_cast<int>(weekday{midnight}.c_encoding()) + 1,
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

// The one byte of `reg` that shows `c`; reg must be a clock register.
std::uint8_t shown(const Rtc& rtc, std::uint8_t reg, const Calendar& c, bool binary) {
    int value = reg == rtc.century_register ? c.century : 0;
    switch (reg) {
    case kSeconds:
        value = c.second;
        break;
    case kMinutes:
        value = c.minute;
        break;
    case kHours:
        value = c.hour;
        break;
    case kDayOfWeek:
        value = c.weekday;
        break;
    case kDayOfMonth:
        value = c.day;
        break;
    case kMonth:
        value = c.month;
        break;
    case kYear:
        value = c.year;
        break;
    default:
        break;
    }
    return binary ? static_cast<std::uint8_t>(value) : to_bcd(value);
}

void show(Rtc& rtc, sys_seconds t) {
    Calendar c = calendar_of(t);
    for (std::uint8_t reg : {kSeconds, kMinutes, kHours, kDayOfWeek, kDayOfMonth, kMonth, kYear, rtc.century_register})
        rtc.registers[reg] = shown(rtc, reg, c, false);
}

// The clock registers read as one count of seconds, as a chip that keeps
// such a count takes them: a day past the month's end runs on into the next
// month. Nothing when a byte is not BCD or the month is none.
std::optional<sys_seconds> counted_time(const Rtc& rtc) {
    using namespace std::chrono;
    const auto& r = rtc.registers;
    for (std::uint8_t reg : {kSeconds, kMinutes, kHours, kDayOfMonth, kMonth, kYear, rtc.century_register})
        if (!is_bcd(r[reg])) return std::nullopt;
    int mo = from_bcd(r[kMonth]);
    if (mo < 1 || mo > 12) return std::nullopt;
    sys_days first =
        year{from_bcd(r[rtc.century_register]) * 100 + from_bcd(r[kYear])} / month{static_cast<unsigned>(mo)} / 1;
    return first + days{from_bcd(r[kDayOfMonth]) - 1} + hours{from_bcd(r[kHours])} + minutes{from_bcd(r[kMinutes])} +
           seconds{from_bcd(r[kSeconds])};
}

// A full-calendar chip takes what was written as the moment it names.
void take_written_time(Rtc& rtc) {
    if (auto t = counted_time(rtc)) show(rtc, *t);
}

// Counts a BCD register on by one; at `last`, or past it when software wrote
// nonsense, it wraps to `first` and reports the carry.
bool count_on(std::uint8_t& reg, std::uint8_t first, std::uint8_t last) {
    if (reg >= last) {
        reg = first;
        return true;
    }
    reg = (reg & 0x0F) >= 9 ? static_cast<std::uint8_t>((reg & 0xF0) + 0x10) : static_cast<std::uint8_t>(reg + 1);
    return false;
}

// The chip knows no centuries: every year register divisible by 4 is a leap
// year, which happens to be right for 2000 unless the chip is the faulty one.
std::uint8_t last_day(const Rtc& rtc) {
    std::uint8_t year = rtc.registers[kYear];
    switch (rtc.registers[kMonth]) {
    case 0x04:
    case 0x06:
    case 0x09:
    case 0x11:
        return 0x30;
    case 0x02:
        return from_bcd(year) % 4 == 0 && !(rtc.config.year00_common && year == 0x00) ? 0x29 : 0x28;
    default:
        return 0x31;
    }
}

bool alarm_matches(const Rtc& rtc) {
    const auto& r = rtc.registers;
    auto match = [&](std::uint8_t alarm, std::uint8_t value) {
        return r[alarm] >= kAlarmDontCare || r[alarm] == r[value];
    };
    return match(kSecondsAlarm, kSeconds) && match(kMinutesAlarm, kMinutes) && match(kHoursAlarm, kHours);
}

void update(Rtc& rtc) {
    auto& r = rtc.registers;
    std::optional<sys_seconds> counted = rtc.config.full_calendar ? counted_time(rtc) : std::nullopt;
    if (counted) {
        auto back = rtc.hour_back_pending ? std::chrono::hours{1} : std::chrono::hours{0};
        rtc.hour_back_pending = false;
        show(rtc, *counted + std::chrono::seconds{1} - back);
    } else if (count_on(r[kSeconds], 0x00, 0x59) && count_on(r[kMinutes], 0x00, 0x59) &&
               count_on(r[kHours], 0x00, 0x23)) {  // each register carries only when it wraps
        count_on(r[kDayOfWeek], 0x01, 0x07);
        if (count_on(r[kDayOfMonth], 0x01, last_day(rtc)) && count_on(r[kMonth], 0x01, 0x12) &&
            count_on(r[kYear], 0x00, 0x99) && rtc.config.kind == ChipKind::century_aware)
            count_on(r[rtc.century_register], 0x00, 0x99);
    }
    r[kStatusC] |= kUf | (alarm_matches(rtc) ? kAf : 0);
    if (r[kStatusC] & r[kStatusB] & (kPie | kAie | kUie)) r[kStatusC] |= kIrqf;
}

// Applies every second boundary up to now; those passed while SET is held
// are lost, so the time stands still as long as software holds it.
void catch_up(Rtc& rtc, MachineTime now) {
    while (rtc.next_update <= now) {
        if (!(rtc.registers[kStatusB] & kSet)) update(rtc);
        rtc.next_update += kSecond;
    }
}

std::uint8_t read_host_clock(const Rtc& rtc, std::uint8_t reg, MachineTime now) {
    const auto& r = rtc.registers;
    if (reg == kStatusA)
        return static_cast<std::uint8_t>((r[kStatusA] & ~kUip) | (now % kHostUipEvery < kHostUipFor ? kUip : 0));
    if (!is_clock(rtc, reg)) return r[reg];
    auto host = std::chrono::floor<std::chrono::seconds>(rtc.host_at_zero + now);
    return shown(rtc, reg, calendar_of(host), r[kStatusB] & kDm);
}

// A write to a clock register changes nothing; status C takes no writes and
// status D keeps only VRT.
void write_host_clock(Rtc& rtc, std::uint8_t reg, std::uint8_t value) {
    if (is_clock(rtc, reg) || reg == kStatusC) return;
    auto& r = rtc.registers;
    if (is_alarm(reg))
        r[reg] = value;
    else if (reg == kStatusD)
        r[reg] = value & kVrt;
    else
        r[reg] = value & kHostRamBits;
}

std::uint8_t read_register(Rtc& rtc, std::uint8_t reg, MachineTime now) {
    if (rtc.config.century_alias_37 && reg == kCenturyPs2) reg = rtc.century_register;
    if (rtc.config.kind == ChipKind::host_clock) return read_host_clock(rtc, reg, now);
    catch_up(rtc, now);
    auto& r = rtc.registers;
    switch (reg) {
    case kStatusA: {
        bool soon = !(r[kStatusB] & kSet) && rtc.next_update - now <= kUipLead;
        return static_cast<std::uint8_t>((r[kStatusA] & ~kUip) | (soon ? kUip : 0));
    }
    case kStatusC: {
        std::uint8_t flags = r[kStatusC];
        r[kStatusC] = 0;
        return flags;
    }
    case kStatusD:
        return rtc.contents_lost ? 0 : kVrt;
    default:
        return r[reg];
    }
}

// The divider and the other counting modes (binary, 12-hour) are not
// modelled: the bits read back as written and the chip counts BCD, 24-hour.
void write_register(Rtc& rtc, std::uint8_t reg, std::uint8_t value, MachineTime now) {
    if (rtc.config.kind == ChipKind::none) return;
    if (rtc.config.century_alias_37 && reg == kCenturyPs2) reg = rtc.century_register;
    if (rtc.config.kind == ChipKind::host_clock) return write_host_clock(rtc, reg, value);
    catch_up(rtc, now);
    auto& r = rtc.registers;
    bool held = r[kStatusB] & kSet;
    switch (reg) {
    case kStatusA:
        r[kStatusA] = static_cast<std::uint8_t>(value & ~kUip);
        break;
    case kStatusB:
        r[kStatusB] = (value & kSet) ? static_cast<std::uint8_t>(value & ~kUie) : value;
        if (held && !(value & kSet) && rtc.config.full_calendar) take_written_time(rtc);
        if (held && !(value & kSet) && rtc.config.update_after_write > MachineTime{0})
            rtc.next_update = now + rtc.config.update_after_write;
        break;
    case kStatusC:
    case kStatusD:
        break;
    default:
        r[reg] = value;
        if (rtc.config.written_hour_early && is_clock(rtc, reg)) rtc.hour_back_pending = true;
        if (!held && rtc.config.full_calendar && is_clock(rtc, reg)) take_written_time(rtc);
        if (!held && is_clock(rtc, reg) && rtc.config.update_after_write > MachineTime{0})
            rtc.next_update = now + rtc.config.update_after_write;
    }
}

}  // namespace

void rtc_power_on(Rtc& rtc, TrueTime true_now, std::uint8_t century_register, MachineTime now) {
    using namespace std::chrono;
    rtc.century_register = century_register & (kRegisterCount - 1);
    if (rtc.config.kind == ChipKind::none) return;
    auto& r = rtc.registers;
    r.fill(0);
    show(rtc, floor<seconds>(true_now));
    rtc.host_at_zero = true_now - now;
    r[kStatusA] = kDv32k | kRs1024Hz;
    r[kStatusB] = kHour24;
    r[kStatusD] = kVrt;
    rtc.next_update = now + (kSecond - (true_now - floor<seconds>(true_now)));
}

void rtc_power_off(Rtc& rtc, MachineTime off, MachineTime on) {
    if (rtc.config.kind == ChipKind::none) return;
    catch_up(rtc, off);
    if (!rtc.config.battery_dead) return;
    rtc.registers.fill(0);
    rtc.contents_lost = true;
    rtc.selected = 0;
    // The oscillator starts afresh with the power: its first second ends a second later.
    rtc.next_update = on + kSecond;
}

RtcKept rtc_keep(Rtc& rtc, MachineTime now) {
    RtcKept kept;
    if (rtc.config.kind != ChipKind::host_clock) catch_up(rtc, now);
    kept.registers = rtc.registers;
    kept.selected = rtc.selected;
    kept.contents_lost = rtc.contents_lost;
    kept.hour_back_pending = rtc.hour_back_pending;
    kept.until_update = rtc.config.kind == ChipKind::host_clock ? kSecond : rtc.next_update - now;
    kept.host_clock_shows = rtc.host_at_zero + now;
    return kept;
}

void rtc_resume(Rtc& rtc, const RtcKept& kept, MachineTime off_for, MachineTime now) {
    if (rtc.config.kind == ChipKind::none) return;
    rtc.registers = kept.registers;
    rtc.selected = kept.selected & (kRegisterCount - 1);
    rtc.contents_lost = kept.contents_lost;
    rtc.hour_back_pending = kept.hour_back_pending;
    rtc.host_at_zero = kept.host_clock_shows + off_for - now;
    if (rtc.config.kind == ChipKind::host_clock) return;
    // The boundaries passed in the dark are due now; the power-off applies them.
    rtc.next_update = now + kept.until_update - off_for;
    rtc_power_off(rtc, now, now);
}

void rtc_set_true_time(Rtc& rtc, TrueTime true_now, MachineTime now) {
    using namespace std::chrono;
    if (rtc.config.kind == ChipKind::none) return;
    rtc.host_at_zero = true_now - now;
    if (rtc.config.kind == ChipKind::host_clock) return;
    catch_up(rtc, now);
    show(rtc, floor<seconds>(true_now));
    rtc.registers[kStatusB] &= static_cast<std::uint8_t>(~kSet);
    rtc.hour_back_pending = false;
    rtc.next_update = now + (kSecond - (true_now - floor<seconds>(true_now)));
}

void rtc_select(Rtc& rtc, std::uint8_t value, MachineTime) { rtc.selected = value & (kRegisterCount - 1); }

std::uint8_t rtc_read(Rtc& rtc, MachineTime now) {
    if (rtc.config.kind == ChipKind::none) return 0xFF;
    return read_register(rtc, rtc.selected, now);
}

void rtc_write(Rtc& rtc, std::uint8_t value, MachineTime now) { write_register(rtc, rtc.selected, value, now); }

std::uint8_t rtc_read_register(Rtc& rtc, std::uint8_t reg, MachineTime now) {
    if (rtc.config.kind == ChipKind::none) return 0xFF;
    return read_register(rtc, reg & (kRegisterCount - 1), now);
}

void rtc_write_register(Rtc& rtc, std::uint8_t reg, std::uint8_t value, MachineTime now) {
    write_register(rtc, reg & (kRegisterCount - 1), value, now);
}

RtcDateTime rtc_read_datetime(const Rtc& rtc, std::uint8_t century_register, MachineTime now) {
    Rtc chip = rtc;  // reading must not disturb the caller's chip (status C)
    auto byte = [&](std::uint8_t reg) -> std::uint8_t {
        return chip.config.kind == ChipKind::none ? 0xFF : read_register(chip, reg & (kRegisterCount - 1), now);
    };
    const std::uint8_t raw[] = {byte(century_register), byte(kYear),    byte(kMonth),  byte(kDayOfMonth),
                                byte(kHours),           byte(kMinutes), byte(kSeconds)};
    RtcDateTime t;
    t.century = from_bcd(raw[0]);
    t.year = from_bcd(raw[1]);
    t.month = from_bcd(raw[2]);
    t.day = from_bcd(raw[3]);
    t.hour = from_bcd(raw[4]);
    t.minute = from_bcd(raw[5]);
    t.second = from_bcd(raw[6]);
    bool bcd = true;
    for (std::uint8_t b : raw) bcd = bcd && is_bcd(b);
    std::chrono::year_month_day date{std::chrono::year{t.century * 100 + t.year},
                                     std::chrono::month{static_cast<unsigned>(t.month)},
                                     std::chrono::day{static_cast<unsigned>(t.day)}};
    t.valid = bcd && date.ok() && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
    return t;
}

}  // namespace machine
