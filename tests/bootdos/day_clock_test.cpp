// SPDX-License-Identifier: MIT
// The floppy's DOS clock on BIOSes that wrap their tick count with a midnight
// flag (QEMU's, Bochs's, a PC/AT's) and on one whose count runs on past a
// day's ticks with no flag (DOSBox's).
#include "../../bootdos/day_clock.h"

#include <gtest/gtest.h>

namespace {

using kdos::Date;

// One reading of the BIOS tick counter: the count and midnight flag it gives, then the midnights,
// ticks into the day and count_over expected from them.
struct Case {
    const char* what;
    uint32_t count;
    uint8_t flag;
    uint16_t midnights;
    uint32_t ticks;
    bool count_over;
};

// A day has 0x1800B0 ticks. Whole days in the count and a set flag each add midnights, but the
// flag adds one whatever its value. So 0x300167 without a flag is two days (0x300160) and 7 ticks,
// and 0x1800B1 with a flag is two midnights and 1 tick.
TEST(BootDosClock, ATickReadCountsEachMidnightOnce) {
    const Case cases[] = {
        {"start of a day", 0, 0, 0, 0, false},
        {"the day's last tick", 0x1800AF, 0, 0, 0x1800AF, false},
        {"a wrap with the flag", 5, 1, 1, 5, false},
        {"a counting BIOS's flag is still one midnight", 5, 2, 1, 5, false},
        {"a day's ticks exactly, no flag", 0x1800B0, 0, 1, 0, true},
        {"past a day's ticks, no flag", 0x1800B1, 0, 1, 1, true},
        {"past a day's ticks and a flag: a wrap and a day since", 0x1800B1, 1, 2, 1, true},
        {"two days past, no flag", 0x300167, 0, 2, 7, true},
        {"just short of two days", 0x30015F, 0, 1, 0x1800AF, true},
    };
    for (const Case& c : cases) {
        kdos::TickRead read = kdos::read_ticks(c.count, c.flag);
        EXPECT_EQ(read.midnights, c.midnights) << c.what;
        EXPECT_EQ(read.ticks, c.ticks) << c.what;
        EXPECT_EQ(read.count_over, c.count_over) << c.what;
    }
}

bool same(Date a, Date b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

// The February rows pin the century rule: 2000 divides by 400 and has a 29th, 2100 does not.
TEST(BootDosClock, MidnightsMoveTheDateAcrossMonthsYearsAndLeapDays) {
    struct DateCase {
        Date from;
        uint16_t days;
        Date to;
    };
    const DateCase cases[] = {
        {{1999, 11, 20}, 0, {1999, 11, 20}}, {{1999, 12, 31}, 1, {2000, 1, 1}}, {{1999, 12, 31}, 2, {2000, 1, 2}},
        {{2000, 2, 28}, 1, {2000, 2, 29}},   {{2000, 2, 28}, 2, {2000, 3, 1}},  {{1999, 2, 28}, 1, {1999, 3, 1}},
        {{2100, 2, 28}, 1, {2100, 3, 1}},    {{2000, 4, 30}, 1, {2000, 5, 1}},
    };
    for (const DateCase& c : cases) {
        Date got = kdos::days_after(c.from, c.days);
        // The casts make month and day print as numbers even where their type is a byte, which a
        // stream would show as a character.
        EXPECT_TRUE(same(got, c.to)) << c.from.year << '-' << int(c.from.month) << '-' << int(c.from.day) << " + "
                                     << c.days << " gave " << got.year << '-' << int(got.month) << '-' << int(got.day);
    }
}

}  // namespace
