// SPDX-License-Identifier: MIT
#include "text/clock_text.h"

#include <cmath>
#include <cstdio>

namespace machine {

// The size of the error is turned into whole hundredths of a second and split into units by
// remainders, and the sign only picks the ending. The phrase builder extends this text, so both
// agree on when a clock is on time.
std::string clock_error_text(double error) {
    // In hundredths, rounded once, so 59.999 s reads 1 min 0.00 s and never 60.00 s.
    const long long total = std::llround(std::fabs(error) * 100.0);
    if (total == 0) return "on time";
    // 93784.5 s gives a total of 9378450: 450 hundredths (4.50 s), 3 minutes, 2 hours and 1 day.
    const long long hundredths = total % 6000;
    const long long minutes = total / 6000 % 60;
    const long long hours = total / 360000 % 24;
    const long long days = total / 8640000;
    char text[96];
    int n = 0;
    if (days > 0)
        n = std::snprintf(text, sizeof text, "%lld d %lld h %lld min ", days, hours, minutes);
    else if (hours > 0)
        n = std::snprintf(text, sizeof text, "%lld h %lld min ", hours, minutes);
    else if (minutes > 0)
        n = std::snprintf(text, sizeof text, "%lld min ", minutes);
    // With no leading unit n is still 0, so the seconds start the text.
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%lld.%02lld s %s", hundredths / 100,
                  hundredths % 100, error < 0 ? "behind" : "ahead");
    return text;
}

std::string clock_error_phrase(double error) {
    std::string text = clock_error_text(error);
    if (text == "on time") return "on the true time";
    return text + (error < 0 ? " the true time" : " of the true time");
}

}  // namespace machine
