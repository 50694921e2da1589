/*
 * Sets the clock chip's time or date as BCD registers and answers the BIOS identification bytes.
 * Both setters hand register and value pairs to write_held, which selects and writes each register
 * at one machine time while the SET bit of status B halts updates. It clears SET afterwards even
 * if it was on before, so the clock runs on.
 */
#include "bios.h"

#include <chrono>
#include <initializer_list>
#include <utility>

#include "machine.h"

namespace machine {
namespace {

using namespace cmos;

// Keeps the last two decimal digits: 59 gives 0x59.
std::uint8_t to_bcd(int value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }

using RegisterValue = std::pair<std::uint8_t, std::uint8_t>;

// Through the ports, as the BIOS does it.
void write_held(Machine& m, std::initializer_list<RegisterValue> values) {
    MachineTime t = now(m.clock);
    auto out = [&](std::uint8_t reg, std::uint8_t value) {
        rtc_select(m.rtc, reg, t);
        rtc_write(m.rtc, value, t);
    };
    rtc_select(m.rtc, kStatusB, t);
    std::uint8_t status_b = rtc_read(m.rtc, t);
    out(kStatusB, status_b | kSet);
    for (auto [reg, value] : values) out(reg, value);
    out(kStatusB, static_cast<std::uint8_t>(status_b & ~kSet));
}

}  // namespace

void bios_set_rtc_time(Machine& m, int hour, int minute, int second) {
    write_held(m, {{kHours, to_bcd(hour)}, {kMinutes, to_bcd(minute)}, {kSeconds, to_bcd(second)}});
}

void bios_set_rtc_date(Machine& m, int year, int month, int day) {
    using namespace std::chrono;
    // c_encoding counts Sunday as 0 and the chip as 1, so Saturday, 1 January 2000, is stored as
    // 7, with year 0x00 and century 0x20.
    weekday wd{sys_days{::std::chrono::year{year} / ::std::chrono::month{static_cast<unsigned>(month)} /
                        ::std::chrono::day{static_cast<unsigned>(day)}}};
    write_held(m, {{kDayOfWeek, to_bcd(static_cast<int>(wd.c_encoding()) + 1)},
                   {kDayOfMonth, to_bcd(day)},
                   {kMonth, to_bcd(month)},
                   {kYear, to_bcd(year % 100)},
                   {m.bios.century_register, to_bcd(year / 100)}});
}

std::uint8_t bios_byte(const Bios& bios, std::uint32_t physical) {
    if (physical == kModelAddress) return bios.model;
    // Eight characters cover 0xFFFF5 to 0xFFFFC; 0xFFFFD, just before the model byte, reads 0xFF.
    if (physical >= kReleaseDateAddress && physical < kReleaseDateAddress + bios.release_date.size())
        return static_cast<std::uint8_t>(bios.release_date[physical - kReleaseDateAddress]);
    return 0xFF;
}

}  // namespace machine
