#include "hw/rtc.h"

namespace machine {
namespace {

using namespace cmos;
constexpr MachineTime kSecond = std::chrono::seconds{1};
constexpr MachineTime kUipLead = std::chrono::microseconds{244};

std::uint8_t to_bcd(int value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); }
int from_bcd(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }
bool is_bcd(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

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
    case 0x04: case 0x06: case 0x09: case 0x11:
        return 0x30;
    case 0x02:
        return from_bcd(year) % 4 == 0 && !(rtc.year00_common && year == 0x00) ? 0x29 : 0x28;
    default:
        return 0x31;
    }
}

bool alarm_matches(const Rtc& rtc) {
    const auto& r = rtc.registers;
    auto match = [&](std::uint8_t alarm, std::uint8_t value) { return r[alarm] >= kAlarmDontCare || r[alarm] == r[value]; };
    return match(kSecondsAlarm, kSeconds) && match(kMinutesAlarm, kMinutes) && match(kHoursAlarm, kHours);
}

void update(Rtc& rtc) {
    auto& r = rtc.registers;
    // Each register carries into the next only when it wraps.
    if (count_on(r[kSeconds], 0x00, 0x59) && count_on(r[kMinutes], 0x00, 0x59) && count_on(r[kHours], 0x00, 0x23)) {
        count_on(r[kDayOfWeek], 0x01, 0x07);
        if (count_on(r[kDayOfMonth], 0x01, last_day(rtc)) && count_on(r[kMonth], 0x01, 0x12) &&
            count_on(r[kYear], 0x00, 0x99) && rtc.kind == ChipKind::century_aware)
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

std::uint8_t read_register(Rtc& rtc, std::uint8_t reg, MachineTime now) {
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
    if (rtc.kind == ChipKind::none) return;
    catch_up(rtc, now);
    auto& r = rtc.registers;
    switch (reg) {
    case kStatusA:
        r[kStatusA] = static_cast<std::uint8_t>(value & ~kUip);
        break;
    case kStatusB:
        r[kStatusB] = (value & kSet) ? static_cast<std::uint8_t>(value & ~kUie) : value;
        break;
    case kStatusC:
    case kStatusD:
        break;
    default:
        r[reg] = value;
    }
}

}  // namespace

void rtc_power_on(Rtc& rtc, TrueTime true_now, std::uint8_t century_register, MachineTime now) {
    using namespace std::chrono;
    auto midnight = floor<days>(true_now);
    year_month_day date{midnight};
    hh_mm_ss time{floor<seconds>(true_now - midnight)};
    int year = static_cast<int>(date.year());

    auto& r = rtc.registers;
    r.fill(0);
    rtc.century_register = century_register & (kRegisterCount - 1);
    r[kSeconds] = to_bcd(static_cast<int>(time.seconds().count()));
    r[kMinutes] = to_bcd(static_cast<int>(time.minutes().count()));
    r[kHours] = to_bcd(static_cast<int>(time.hours().count()));
    r[kDayOfWeek] = to_bcd(static_cast<int>(weekday{midnight}.c_encoding()) + 1);
    r[kDayOfMonth] = to_bcd(static_cast<int>(unsigned{date.day()}));
    r[kMonth] = to_bcd(static_cast<int>(unsigned{date.month()}));
    r[kYear] = to_bcd(year % 100);
    r[rtc.century_register] = to_bcd(year / 100 % 100);
    r[kStatusA] = kDv32k | kRs1024Hz;
    r[kStatusB] = kHour24;
    r[kStatusD] = kVrt;
    rtc.next_update = now + (kSecond - (true_now - floor<seconds>(true_now)));
}

void rtc_power_off(Rtc& rtc, MachineTime off, MachineTime on) {
    if (rtc.kind == ChipKind::none) return;
    catch_up(rtc, off);
    if (!rtc.battery_dead) return;
    rtc.registers.fill(0);
    rtc.contents_lost = true;
    rtc.selected = 0;
    // The oscillator starts afresh with the power: its first second ends a second later.
    rtc.next_update = on + kSecond;
}

void rtc_select(Rtc& rtc, std::uint8_t value, MachineTime) { rtc.selected = value & (kRegisterCount - 1); }

std::uint8_t rtc_read(Rtc& rtc, MachineTime now) {
    if (rtc.kind == ChipKind::none) return 0xFF;
    return read_register(rtc, rtc.selected, now);
}

void rtc_write(Rtc& rtc, std::uint8_t value, MachineTime now) { write_register(rtc, rtc.selected, value, now); }

std::uint8_t rtc_read_register(Rtc& rtc, std::uint8_t reg, MachineTime now) {
    if (rtc.kind == ChipKind::none) return 0xFF;
    return read_register(rtc, reg & (kRegisterCount - 1), now);
}

void rtc_write_register(Rtc& rtc, std::uint8_t reg, std::uint8_t value, MachineTime now) {
    write_register(rtc, reg & (kRegisterCount - 1), value, now);
}

RtcDateTime rtc_read_datetime(const Rtc& rtc, std::uint8_t century_register, MachineTime now) {
    Rtc chip = rtc;  // reading must not disturb the caller's chip (status C)
    auto byte = [&](std::uint8_t reg) -> std::uint8_t {
        return chip.kind == ChipKind::none ? 0xFF : read_register(chip, reg & (kRegisterCount - 1), now);
    };
    const std::uint8_t raw[] = {byte(century_register), byte(kYear), byte(kMonth), byte(kDayOfMonth),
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
