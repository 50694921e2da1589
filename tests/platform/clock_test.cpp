// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>

#include "platform/dos.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TestMachine;

struct Reading {
    int year, month, day, hour, minute, second, hundredths;
};

// Date and time come from two calls, so a midnight between them would pair the old date with the
// new time. The tests here read well away from midnight.
Reading read_clock() {
    struct dos::date d;
    struct dos::time t;
    dos::getdate(&d);
    dos::gettime(&t);
    return {d.da_year, d.da_mon, d.da_day, t.ti_hour, t.ti_min, t.ti_sec, t.ti_hund};
}

TEST(DosClock, SleepFromJustBeforeMidnightEndsNextDayThreeSecondsOn) {
    TestMachine tm;
    tm.set_dos(1999, 12, 31, 0, 0, 0, 0);
    // The fields run minute, hour, hundredths, second, so this is 23:59:59.90.
    struct dos::time t = {59, 23, 90, 59};
    dos::settime(&t);
    machine::MachineTime start = machine::now(tm.pc().clock);
    dos::sleep(3);
    Reading r = read_clock();
    EXPECT_EQ(r.year, 2000);
    EXPECT_EQ(r.month, 1);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 0);
    EXPECT_EQ(r.minute, 0);
    EXPECT_EQ(r.second, 2);
    // 59.90 plus three seconds is 2.90 past midnight. The reading may lag by up to five
    // hundredths, as the DOS clock moves in steps coarser than a hundredth.
    EXPECT_GE(r.hundredths, 85);
    // The wait is also measured in machine time, which must agree with the DOS clock to within a
    // tenth of a second.
    auto waited = machine::now(tm.pc().clock) - start;
    EXPECT_GT(waited, 2900ms);
    EXPECT_LT(waited, 3100ms);
}

TEST(DosClock, SecondsCountAndStimeRoundTrip) {
    TestMachine tm;
    tm.set_dos(2000, 2, 29, 12, 34, 56, 0);
    // 951782400 for the start of 29 February, plus 45296 seconds for 12:34:56.
    EXPECT_EQ(dos::time(nullptr), 951827696);
    // Sixty days are the 31 of January and the 29 of a leap February; 3661 seconds are an hour, a
    // minute and a second.
    int32_t later = 946684800 + 86400 * 60 + 3661;  // 1 Mar 2000 01:01:01
    EXPECT_EQ(dos::stime(&later), 0);
    Reading r = read_clock();
    EXPECT_EQ(r.year, 2000);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 1);
    EXPECT_EQ(r.minute, 1);
    EXPECT_EQ(r.second, 1);
    EXPECT_LT(r.hundredths, 10);
}

TEST(DosClock, RefusedValuesAreDroppedSilently) {
    TestMachine tm;
    tm.set_dos(1999, 6, 15, 10, 0, 0, 0);
    // The fields run year, day, month: a year on each side of the 1980 to 2099 range, 30 February,
    // month 13 and day 0. The one reading at the end covers them all, since any value taken would
    // show in it.
    const struct dos::date bad_dates[] = {{1979, 1, 1}, {2100, 1, 1}, {1999, 30, 2}, {1999, 1, 13}, {1999, 0, 1}};
    for (const struct dos::date& d : bad_dates) dos::setdate(&d);
    const struct dos::time bad_time = {60, 10, 0, 0};
    dos::settime(&bad_time);
    Reading r = read_clock();
    EXPECT_EQ(r.year, 1999);
    EXPECT_EQ(r.month, 6);
    EXPECT_EQ(r.day, 15);
    EXPECT_EQ(r.hour, 10);
    EXPECT_EQ(r.minute, 0);
}

TEST(DosClock, RealSpeedSleepFollowsTheHostClock) {
    TestMachine tm;
    // The clock is replaced before the date is set, so that the setting goes to the clock the
    // sleep will use.
    tm.pc().clock = machine::make_clock(machine::Speed::real);
    tm.set_dos(1999, 12, 31, 23, 59, 59, 90);
    // A steady clock, so a change of the host's time of day cannot spoil the measure.
    auto wall = std::chrono::steady_clock::now();
    dos::sleep(1);
    // A lower bound only: the wait cannot end before its second has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - wall, 900ms);
}

}  // namespace
