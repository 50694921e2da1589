// SPDX-License-Identifier: MIT
#include "pc/pc_clocks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "dos/dos_clock.h"
#include "hw/rtc.h"

namespace machine {
namespace {

using namespace std::chrono;

// A second's worth of difference is only the two clocks ticking apart.
constexpr long long kDiffers = 2;

// Seconds since 1970-01-01, so that times on either side of midnight or a year's end subtract
// correctly: 1999-12-31 23:59:59 and 2000-01-01 00:00:01 come out 2 apart. The date must be a real
// one.
long long seconds_of(int y, int mo, int d, int h, int mi, int s) {
    sys_days day{year{y} / month{static_cast<unsigned>(mo)} / std::chrono::day{static_cast<unsigned>(d)}};
    return (day.time_since_epoch().count() * 86400LL) + h * 3600LL + mi * 60LL + s;
}

}  // namespace

PcClocksText pc_clocks(const Machine& m) {
    // Both clocks are read at this one moment, so time passing between the reads cannot show as a
    // difference.
    MachineTime t = now(m.clock);
    DosClock dos = m.dos_clock;
    DosDate d = dos_get_date(dos, t);
    DosTime tm = dos_get_time(dos, t);
    char text[64];
    PcClocksText clocks;
    std::snprintf(text, sizeof text, "DOS %04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, tm.hour, tm.minute,
                  tm.second);
    clocks.dos = text;
    if (m.rtc.config.kind != ChipKind::none) {
        RtcDateTime c = rtc_read_datetime(m.rtc, m.bios.config.century_register, t);
        int year = c.century * 100 + c.year;
        // The order matters: an invalid chip date counts as differing at once and never reaches
        // seconds_of, which could not convert it reliably.
        bool differs =
            !c.valid || std::llabs(seconds_of(year, c.month, c.day, c.hour, c.minute, c.second) -
                                   seconds_of(d.year, d.month, d.day, tm.hour, tm.minute, tm.second)) >= kDiffers;
        if (differs) {
            std::snprintf(text, sizeof text, "RTC %04d-%02d-%02d %02d:%02d:%02d%s", year, c.month, c.day, c.hour,
                          c.minute, c.second, c.valid ? "" : " (invalid)");
            clocks.rtc = text;
        }
    }
    return clocks;
}

}  // namespace machine
