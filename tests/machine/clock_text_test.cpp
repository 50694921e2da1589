// SPDX-License-Identifier: MIT
// A clock's error as a person reads it: days, hours, minutes and seconds to
// the hundredth, leading zero units left out, rounded once.
#include <gtest/gtest.h>

#include "text/clock_text.h"

namespace {

TEST(ClockErrorText, ReadsAsDaysHoursMinutesSeconds) {
    struct Case {
        double error;
        const char* text;
    };
    const Case cases[] = {
        {-(2 * 86400 + 3 * 3600 + 4 * 60 + 5.06), "2 d 3 h 4 min 5.06 s behind"},
        {629484530.48, "7285 d 16 h 48 min 50.48 s ahead"},
        {86400, "1 d 0 h 0 min 0.00 s ahead"},  // inner zeros stay: the units keep their places
        {-3600.5, "1 h 0 min 0.50 s behind"},
        {-61.2, "1 min 1.20 s behind"},
        {2.4, "2.40 s ahead"},
        {-0.4, "0.40 s behind"},
        // Rounding to the hundredth carries into the next unit.
        {59.994, "59.99 s ahead"},
        {59.996, "1 min 0.00 s ahead"},
        {-86399.996, "1 d 0 h 0 min 0.00 s behind"},
        // Under half a hundredth is no error to speak of.
        {0.0049, "on time"},
        {-0.0049, "on time"},
        {0.0051, "0.01 s ahead"},
        {0, "on time"},
    };
    for (const Case& c : cases) EXPECT_EQ(machine::clock_error_text(c.error), c.text) << c.error;
}

TEST(ClockErrorText, PhraseNamesTheTrueTime) {
    EXPECT_EQ(machine::clock_error_phrase(-5.06), "5.06 s behind the true time");
    EXPECT_EQ(machine::clock_error_phrase(90), "1 min 30.00 s ahead of the true time");
    EXPECT_EQ(machine::clock_error_phrase(0.001), "on the true time");
}

}  // namespace
