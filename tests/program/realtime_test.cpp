// Which saved time belongs to a test, and whether DOS took the time put back.
#include "realtime.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

using testing_support::TestMachine;

struct Clock {
    int year, month, day, hour, minute, second;
};

// 1999-06-15 10:20:30, a time a first part saves.
constexpr int32_t kSaved = 929442030;

TEST(RealTime, ASavedTimeIsATestsOnlyBefore2000WithTheClockOnTheTestsDatesOrAYearBehind) {
    struct Case {
        const char* name;
        int32_t saved;
        Clock clock;
        int unfinished;
    };
    const Case cases[] = {
        {"the clock a second before the test's dates", kSaved, {1999, 12, 31, 23, 59, 58}, 0},
        {"the clock at the first moment of the test's dates", kSaved, {1999, 12, 31, 23, 59, 59}, 1},
        {"the clock on the leap day", kSaved, {2000, 2, 29, 0, 0, 5}, 1},
        {"the clock on the real time", kSaved, {1999, 6, 15, 10, 30, 0}, 0},
        {"the clock a day behind the saved time", kSaved, {1999, 6, 14, 10, 20, 30}, 0},
        {"the clock a second short of a year behind", kSaved, {1998, 6, 15, 10, 20, 31}, 0},
        {"the clock a year behind", kSaved, {1998, 6, 15, 10, 20, 30}, 1},
        {"the clock where a BIOS puts a date it cannot take", kSaved, {1980, 1, 4, 0, 0, 10}, 1},
        {"a saved time of the last second of 1999", 946684799, {2000, 1, 1, 0, 0, 5}, 1},
        {"a saved time from 2000", 946684800, {2000, 1, 1, 0, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        m.set_dos(c.clock.year, c.clock.month, c.clock.day, c.clock.hour, c.clock.minute, c.clock.second, 0);
        EXPECT_EQ(UnfinishedTest(c.saved), c.unfinished);
    }
}

// Only a clock that ran past the midnight after a set shows the time since
// it; a clock put back or one that never ran on counts nothing.
TEST(RealTime, TimeSinceSetCountsOnlyAClockThatPassedTheMidnightAfterTheSet) {
    struct Case {
        const char* name;
        int set;
        Clock clock;
        int32_t seconds;
    };
    const Case cases[] = {
        {"the first second of 2000", SET_YEAR_END, {2000, 1, 1, 0, 0, 0}, 0},
        {"after the restart", SET_YEAR_END, {2000, 1, 1, 0, 0, 12}, 12},
        {"days after the restart", SET_YEAR_END, {2000, 1, 4, 5, 0, 0}, 18000},
        {"a BIOS's 1980", SET_YEAR_END, {1980, 1, 4, 0, 0, 12}, 12},
        {"a BIOS's 1994", SET_YEAR_END, {1994, 1, 1, 0, 0, 12}, 12},
        {"the last day before 1999", SET_YEAR_END, {1998, 12, 31, 0, 0, 12}, 12},
        {"the set's last second", SET_YEAR_END, {1999, 12, 31, 23, 59, 59}, 0},
        {"an hour back", SET_YEAR_END, {1999, 12, 31, 23, 0, 10}, -1},
        {"the host's day", SET_YEAR_END, {1999, 6, 15, 10, 20, 40}, -1},
        {"the first day of 1999", SET_YEAR_END, {1999, 1, 1, 0, 0, 12}, -1},
        {"the leap day", SET_LEAP, {2000, 2, 29, 0, 0, 3}, 3},
        {"a skipped leap day", SET_LEAP, {2000, 3, 1, 0, 0, 3}, 3},
        {"the leap set's last second", SET_LEAP, {2000, 2, 28, 23, 59, 59}, 0},
        {"a clock that did not run on", SET_LEAP, {2000, 2, 28, 10, 20, 40}, -1},
        {"a clock back in January", SET_LEAP, {2000, 1, 1, 0, 0, 30}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct dos::date d {};
        d.da_year = static_cast<int16_t>(c.clock.year);
        d.da_mon = static_cast<int8_t>(c.clock.month);
        d.da_day = static_cast<int8_t>(c.clock.day);
        struct dos::time t {};
        t.ti_hour = static_cast<uint8_t>(c.clock.hour);
        t.ti_min = static_cast<uint8_t>(c.clock.minute);
        t.ti_sec = static_cast<uint8_t>(c.clock.second);
        EXPECT_EQ(TimeSinceSet(c.set, d, t), c.seconds);
    }
}

TEST(RealTime, SetRealTimeSaysWhetherDosHoldsTheTimeSet) {
    TestMachine m;
    m.set_dos(2000, 1, 1, 0, 0, 5, 0);
    EXPECT_EQ(SetRealTime(kSaved), 0);
    EXPECT_EQ(dos::time(nullptr), kSaved);
    // A DOS that keeps its own time of day takes the date alone.
    m.pc().dos_clock.rules.sets_time = false;
    EXPECT_EQ(SetRealTime(kSaved + 7200), 1);
    EXPECT_EQ(dos::time(nullptr) / 86400, (kSaved + 7200) / 86400);
}

TEST(RealTime, SecondsPastMidnightIgnoreTheHundredths) {
    struct Case {
        uint8_t hour, minute, second, hundredths;
        int32_t seconds;
    };
    const Case cases[] = {{0, 0, 0, 0, 0}, {0, 1, 5, 50, 65}, {12, 0, 0, 0, 43200}, {23, 59, 59, 99, 86399}};
    for (const Case& c : cases) {
        struct dos::time t {};
        t.ti_hour = c.hour;
        t.ti_min = c.minute;
        t.ti_sec = c.second;
        t.ti_hund = c.hundredths;
        EXPECT_EQ(SecsPastMidnight(t), c.seconds) << int(c.hour) << ":" << int(c.minute) << ":" << int(c.second);
    }
}

}  // namespace
