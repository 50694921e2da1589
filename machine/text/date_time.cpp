// SPDX-License-Identifier: MIT
#include "text/date_time.h"

#include <cstdio>

#include "dos/floppy.h"

namespace machine {

using namespace std::chrono;

// Moments, DOS fields and machine time become text through snprintf into fixed local buffers,
// which are then copied into the returned string. The calendar text takes its date and its time of
// day from one floored day, so the two always belong together. The power cut text builds on the
// machine time text.
std::string date_time_text(TrueTime t, int decimals) {
    // floor, unlike a cast, rounds down before the epoch too, so the time of day is never
    // negative.
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{t - day};
    long long fraction = hms.subseconds().count();  // microseconds
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", int(ymd.year()),
                          unsigned(ymd.month()), unsigned(ymd.day()), static_cast<long long>(hms.hours().count()),
                          static_cast<long long>(hms.minutes().count()), static_cast<long long>(hms.seconds().count()));
    const std::size_t left = sizeof text - static_cast<std::size_t>(n);
    // Integer division does the cutting: 999999 microseconds give .99. Any other value of decimals
    // leaves whole seconds.
    if (decimals == 2)
        std::snprintf(text + n, left, ".%02lld", fraction / 10000);
    else if (decimals == 6)
        std::snprintf(text + n, left, ".%06lld", fraction);
    return text;
}

std::string dos_date_text(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string dos_time_text(int hour, int minute, int second, int hundredths) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hour, minute, second, hundredths);
    return text;
}

std::string seconds_text(MachineTime t) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s", duration<double>(t).count());
    return text;
}

std::string power_cut_text(const PowerCut& cut) {
    std::string text =
        seconds_text(cut.at) + " of machine time, after " + std::to_string(cut.operations) + " file operations";
    // The operation is named only when the cut recorded one.
    if (cut.last_op) text += std::string(" (the last a ") + file_op_name(*cut.last_op) + ")";
    return text;
}

}  // namespace machine
