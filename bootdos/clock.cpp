// SPDX-License-Identifier: MIT
// The DOS clock: the date kept here, moved on by the BIOS's midnight flag;
// the time of day is the BIOS tick count. Both come from the clock chip at
// boot, and a set goes to the chip through the BIOS.
#include "kernel.h"

namespace kdos {
namespace {

// 1573040 ticks a day against 8640000 hundredths: 19663 ticks are 108000.
enum : uint32_t { TICK_PART = 19663, HUNDREDTH_PART = 108000 };

Date today = {1980, 1, 1};

uint8_t from_bcd(uint8_t v) { return static_cast<uint8_t>((v >> 4) * 10 + (v & 0x0F)); }
uint8_t to_bcd(uint8_t v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }
bool bcd_ok(uint8_t v) { return (v & 0x0F) < 10 && (v >> 4) < 10; }

void set_ticks(uint32_t t) {
    uint16_t ax = 0x0100, cx = static_cast<uint16_t>(t >> 16), dx = static_cast<uint16_t>(t);
    asm volatile("int $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx) : : "memory");
}

// INT 1Ah 00h; each midnight it reports moves the date on. A count run past
// a day's ticks is set back to today's, as the BIOS's own wrap would have
// left it, so the next read does not count those midnights again.
uint32_t ticks() {
    uint16_t ax = 0, cx, dx;
    asm volatile("int $0x1a" : "+a"(ax), "=c"(cx), "=d"(dx) : : "memory");
    TickRead read = read_ticks(static_cast<uint32_t>(cx) << 16 | dx, static_cast<uint8_t>(ax));
    if (read.count_over) set_ticks(read.ticks);
    today = days_after(today, read.midnights);
    return read.ticks;
}

// Rounded up, so the time read back is never earlier than the time set.
uint32_t ticks_of(uint32_t hundredths) {
    uint32_t q = hundredths / HUNDREDTH_PART, r = hundredths % HUNDREDTH_PART;
    return q * TICK_PART + (r * TICK_PART + HUNDREDTH_PART - 1) / HUNDREDTH_PART;
}

}  // namespace

uint8_t weekday(const Date& d) { return dosapi::weekday(d.year, d.month, d.day); }

void clock_boot() {
    ticks();
    today = Date{1980, 1, 1};
    uint16_t ax = 0x0200, cx = 0, dx = 0;
    bool failed;
    asm volatile("int $0x1a" : "=@ccc"(failed), "+a"(ax), "+c"(cx), "+d"(dx) : : "memory");
    uint8_t hour = static_cast<uint8_t>(cx >> 8), minute = static_cast<uint8_t>(cx),
            second = static_cast<uint8_t>(dx >> 8);
    if (!failed && bcd_ok(hour) && bcd_ok(minute) && bcd_ok(second) && from_bcd(hour) < 24 && from_bcd(minute) < 60 &&
        from_bcd(second) < 60)
        set_ticks(ticks_of(((from_bcd(hour) * 60u + from_bcd(minute)) * 60u + from_bcd(second)) * 100u));
    ax = 0x0400;
    cx = dx = 0;
    asm volatile("int $0x1a" : "=@ccc"(failed), "+a"(ax), "+c"(cx), "+d"(dx) : : "memory");
    uint8_t c = static_cast<uint8_t>(cx >> 8), y = static_cast<uint8_t>(cx), m = static_cast<uint8_t>(dx >> 8),
            d = static_cast<uint8_t>(dx);
    if (failed || !bcd_ok(c) || !bcd_ok(y) || !bcd_ok(m) || !bcd_ok(d)) return;
    uint16_t year = static_cast<uint16_t>(from_bcd(c) * 100 + from_bcd(y));
    uint8_t month = from_bcd(m), day = from_bcd(d);
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days_in(year, month)) return;
    today = Date{year, month, day};
    ticks();
}

Date dos_date() {
    ticks();
    return today;
}

Time dos_time() {
    uint32_t t = ticks();
    uint32_t h = t / TICK_PART * HUNDREDTH_PART + t % TICK_PART * HUNDREDTH_PART / TICK_PART;
    Time time;
    time.hundredth = static_cast<uint8_t>(h % 100);
    h /= 100;
    time.second = static_cast<uint8_t>(h % 60);
    h /= 60;
    time.minute = static_cast<uint8_t>(h % 60);
    time.hour = static_cast<uint8_t>(h / 60);
    return time;
}

bool set_date(uint16_t year, uint8_t month, uint8_t day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days_in(year, month)) return false;
    ticks();
    today = Date{year, month, day};
    uint16_t ax = 0x0500;
    uint16_t cx =
        static_cast<uint16_t>(to_bcd(static_cast<uint8_t>(year / 100)) << 8 | to_bcd(static_cast<uint8_t>(year % 100)));
    uint16_t dx = static_cast<uint16_t>(to_bcd(month) << 8 | to_bcd(day));
    asm volatile("int $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx) : : "memory");
    return true;
}

bool set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredth) {
    if (hour > 23 || minute > 59 || second > 59 || hundredth > 99) return false;
    ticks();
    set_ticks(ticks_of(((hour * 60u + minute) * 60u + second) * 100u + hundredth));
    uint16_t ax = 0x0300;
    uint16_t cx = static_cast<uint16_t>(to_bcd(hour) << 8 | to_bcd(minute));
    uint16_t dx = static_cast<uint16_t>(to_bcd(second) << 8);
    asm volatile("int $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx) : : "memory");
    return true;
}

void event_clock() {
    Date d = dos_date();
    Time t = dos_time();
    event_begin("clock ");
    debug_dec(d.year, 4);
    debug_putc('-');
    debug_dec(d.month, 2);
    debug_putc('-');
    debug_dec(d.day, 2);
    debug_putc(' ');
    debug_dec(t.hour, 2);
    debug_putc(':');
    debug_dec(t.minute, 2);
    debug_putc(':');
    debug_dec(t.second, 2);
    debug_putc('.');
    debug_dec(t.hundredth, 2);
    // The chip as its registers hold it, century from 32h.
    static const uint8_t registers[7] = {0x32, 0x09, 0x08, 0x07, 0x04, 0x02, 0x00};
    debug_text(" chip ");
    for (int i = 0; i < 7; i++) {
        asm volatile("cli");
        outb(0x70, registers[i]);
        uint8_t v = inb(0x71);
        asm volatile("sti");
        debug_putc(static_cast<char>('0' + (v >> 4)));
        debug_putc(static_cast<char>('0' + (v & 0x0F)));
        if (i == 1 || i == 2) debug_putc('-');
        if (i == 3) debug_putc(' ');
        if (i == 4 || i == 5) debug_putc(':');
    }
    event_end();
}

uint16_t fat_date() {
    Date d = dos_date();
    return dosapi::fat_date(d.year, d.month, d.day);
}

uint16_t fat_time() {
    Time t = dos_time();
    return dosapi::fat_time(t.hour, t.minute, t.second);
}

}  // namespace kdos
