// SPDX-License-Identifier: MIT
#include "run/clocks.h"

#include <cstdio>

#include "text/date_time.h"

namespace machine {

using namespace std::chrono;

ClockReading read_clocks(Machine& m) {
    // Taken once, so midnight cannot fall between the date and time calls, and the RTC is read at
    // the same instant.
    MachineTime t = now(m.clock);
    DosDate d = dos_get_date(m.dos_clock, t);
    DosTime tm = dos_get_time(m.dos_clock, t);
    ClockReading r;
    r.dos = dos_date_text(d.year, d.month, d.day) + " " + dos_time_text(tm.hour, tm.minute, tm.second, tm.hundredths);
    if (m.rtc.config.kind == ChipKind::none) {
        r.rtc = "none";
    } else {
        char text[64];
        RtcDateTime c = rtc_read_datetime(m.rtc, m.bios.config.century_register, t);
        // Century and year are separate two-digit fields: 19 and 99 print as 1999. An invalid
        // reading is still shown, with a mark.
        std::snprintf(text, sizeof text, "%02d%02d-%02d-%02d %02d:%02d:%02d%s", c.century, c.year, c.month, c.day,
                      c.hour, c.minute, c.second, c.valid ? "" : " (invalid)");
        r.rtc = text;
    }
    TrueTime truth = true_now(m);
    r.true_time = date_time_text(truth, 2);
    auto dos_day = sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}};
    // DOS counts hundredths, so 25 becomes 250 ms.
    auto dos_time =
        dos_day + hours{tm.hour} + minutes{tm.minute} + seconds{tm.second} + milliseconds{tm.hundredths * 10};
    // Fractions survive in the double: DOS at 00:00:01.50 against a true 00:00:02.00 gives -0.5.
    r.error_seconds = duration<double>(dos_time - truth).count();
    return r;
}

}  // namespace machine
