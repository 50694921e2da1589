// SPDX-License-Identifier: MIT
// Which saved time belongs to a test, whether a clock shows the real time,
// whether DOS took the time put back, and the chip read back after it.
#include "realtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "hw/rtc.h"
#include "probe/cmosclock.h"
#include "support.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::TestMachine;

// A calendar time with month and day counted from 1. The tests take it apart into the arguments of
// set_dos or the fields of the DOS structures.
struct Clock {
    int year, month, day, hour, minute, second;
};

// 1999-06-15 10:20:30, a time a first part saves.
constexpr int32_t kSaved = 929442030;

struct dos::date date_of(const Clock& c) {
    struct dos::date d {};
    d.da_year = static_cast<int16_t>(c.year);
    d.da_mon = static_cast<int8_t>(c.month);
    d.da_day = static_cast<int8_t>(c.day);
    return d;
}

struct dos::time time_of(const Clock& c) {
    struct dos::time t {};
    t.ti_hour = static_cast<uint8_t>(c.hour);
    t.ti_min = static_cast<uint8_t>(c.minute);
    t.ti_sec = static_cast<uint8_t>(c.second);
    return t;
}

TEST(RealTime, ASavedTimeIsATestsOnlyBefore2000WithTheClockOnTheTestsDatesOrAYearBehind) {
    struct Case {
        const char* name;
        int32_t saved;
        Clock clock;
        int unfinished;
    };
    // Two limits are tested from both sides. The saved time must lie before 2000: 946684799 is the
    // last second of 1999 and counts, 946684800 does not, with the same clock. The clock must have
    // reached 1999-12-31 23:59:59 or be at least 365 days behind the saved time: 1998-06-15
    // 10:20:30 is exactly that far back and gives 1, one second later gives 0.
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
        // UnfinishedTest is handed only the saved time and takes the present from DOS, so the
        // machine's clock has to be set before the call.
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
        EXPECT_EQ(TimeSinceSet(c.set, date_of(c.clock), time_of(c.clock)), c.seconds);
    }
}

// The chip read before the restart and after it: only a move into a later
// year in longer than any restart (five minutes) may be the chip's own
// running or a clock set; a BIOS's repair at boot moves the date by a
// century or to a 1 January.
TEST(RealTime, AChipRanIntoALaterYearOnlyInARestartLongerThanFiveMinutes) {
    const Clock bochs = {1999, 12, 31, 23, 0, 3};  // an hour early
    const Clock late = {1999, 12, 31, 23, 58, 0};
    const struct {
        const char* name;
        Clock from, to;
        int ran;
    } cases[] = {
        {"Bochs's chip after an hour off", bochs, {2000, 1, 1, 0, 0, 11}, 1},
        {"Bochs's chip after a restart", bochs, {1999, 12, 31, 23, 0, 11}, 0},
        {"Bochs's chip after a day and more", bochs, {2000, 1, 2, 0, 0, 11}, 1},
        {"Bochs's chip a whole day on", bochs, {2000, 1, 1, 23, 0, 11}, 1},
        {"past the year's end in 300 s", late, {2000, 1, 1, 0, 3, 0}, 0},
        {"past the year's end in 301 s", late, {2000, 1, 1, 0, 3, 1}, 1},
        {"past the year's end in 299 s", late, {2000, 1, 1, 0, 2, 59}, 0},
        {"a year on from 2000", {2000, 1, 1, 0, 0, 2}, {2001, 1, 1, 0, 0, 9}, 1},
        {"a day on within 2000", {2000, 1, 1, 0, 0, 2}, {2000, 1, 2, 0, 0, 9}, 0},
        {"a century repaired at boot", {1900, 1, 1, 0, 0, 2}, {2000, 1, 1, 0, 0, 9}, 0},
        {"1 January 1994 of a range-limited BIOS", {1900, 1, 1, 0, 0, 2}, {1994, 1, 1, 0, 0, 9}, 0},
        {"a clock put back a year", {2000, 1, 1, 0, 0, 2}, {1999, 7, 4, 4, 0, 11}, 0},
        {"a clock put right on 2027's true time", {2000, 1, 1, 0, 0, 2}, {2027, 1, 4, 11, 20, 40}, 1},
        {"two years on, to a 1 January", {1999, 12, 31, 23, 0, 3}, {2001, 1, 1, 0, 0, 9}, 0},
        {"99 years on", {1900, 1, 1, 0, 0, 2}, {1999, 7, 4, 4, 0, 11}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chip = [](const Clock& k) {
            CMOS_Clock r{};
            r.century = static_cast<int16_t>(k.year / 100);
            r.year = static_cast<int16_t>(k.year % 100);
            r.month = static_cast<int8_t>(k.month);
            r.day = static_cast<int8_t>(k.day);
            r.hour = static_cast<int8_t>(k.hour);
            r.minute = static_cast<int8_t>(k.minute);
            r.second = static_cast<int8_t>(k.second);
            return r;
        };
        EXPECT_EQ(ChipRanIntoAnotherYear(chip(c.from), chip(c.to)), c.ran);
    }
}

// A clock put right while the test stood shows a real time: never one of
// the test's own days, nor a date a BIOS or DOS falls back to, and never
// before the time the test saved.
TEST(RealTime, AClockShowsTheRealTimeOffTheTestsDaysAndFallBackDatesFromTheSavedTimeOn) {
    struct Case {
        const char* name;
        int32_t saved;
        Clock clock;
        int real;
    };
    const Case cases[] = {
        {"the saved time itself", kSaved, {1999, 6, 15, 10, 20, 30}, 1},
        {"a second before the saved time", kSaved, {1999, 6, 15, 10, 20, 29}, 0},
        {"hours after the saved time", kSaved, {1999, 6, 15, 14, 0, 0}, 1},
        {"the day before the test's year-end day", kSaved, {1999, 12, 30, 23, 59, 59}, 1},
        {"Bochs's chip an hour early on the year-end day", kSaved, {1999, 12, 31, 23, 0, 10}, 0},
        {"the year-end set's last second", kSaved, {1999, 12, 31, 23, 59, 59}, 0},
        {"the first day of 2000", kSaved, {2000, 1, 1, 0, 0, 12}, 0},
        {"the leap-year set's day", kSaved, {2000, 2, 28, 23, 59, 59}, 0},
        {"the leap day", kSaved, {2000, 2, 29, 0, 0, 3}, 0},
        // A time saved on a PC whose clock said 1980 or 1993: a fall-back date lies after it.
        {"DOS's 1980, after a time saved in 1980", 315532800, {1980, 1, 4, 0, 0, 12}, 0},
        {"a BIOS's 1 January, after a time saved in 1993", 725846400, {1994, 1, 1, 0, 0, 12}, 0},
        {"the day after a BIOS's 1 January", 725846400, {1994, 1, 2, 0, 0, 12}, 1},
        {"a BIOS's 1 January before the saved time", kSaved, {1994, 1, 1, 0, 0, 12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        m.set_dos(c.clock.year, c.clock.month, c.clock.day, c.clock.hour, c.clock.minute, c.clock.second, 50);
        EXPECT_EQ(IsRealTime(c.saved, date_of(c.clock)), c.real);
    }
}

// The span after the restart: a real time takes the saved time's place and
// adds nothing; without a saved time to hold it against, it is only counted.
TEST(RealTime, SpanSinceSetKeepsARealTimeAndCountsEveryOtherReading) {
    const struct {
        const char* name;
        Clock clock;
        bool saved_given;
        int32_t span, saved_after;
        int how;
    } cases[] = {
        {"a real time", {1999, 6, 15, 10, 30, 0}, true, 0, kSaved + 570, RESTORE_CLOCK_KEPT},
        {"a real time, no saved time read", {1999, 6, 15, 10, 30, 0}, false, 0, kSaved, RESTORE_RESTART_UNCOUNTED},
        {"a clock that ran on", {2000, 1, 1, 0, 0, 12}, true, 12, kSaved, 0},
        {"a clock gone back", {1999, 6, 15, 10, 0, 0}, true, 0, kSaved, RESTORE_RESTART_UNCOUNTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        m.set_dos(c.clock.year, c.clock.month, c.clock.day, c.clock.hour, c.clock.minute, c.clock.second, 50);
        int32_t saved = kSaved;
        int how = 0;
        EXPECT_EQ(
            SpanSinceSet(SET_YEAR_END, c.saved_given ? &saved : nullptr, date_of(c.clock), time_of(c.clock), &how),
            c.span);
        EXPECT_EQ(saved, c.saved_after);
        EXPECT_EQ(how, c.how);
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
    // Hundredths are cut off, not rounded: 0:01:05.50 gives 65, and 23:59:59.99 gives 86399, so
    // the result stays below a full day. Noon, 43200, is already too large for a signed 16-bit
    // integer.
    const Case cases[] = {{0, 0, 0, 0, 0}, {0, 1, 5, 50, 65}, {12, 0, 0, 0, 43200}, {23, 59, 59, 99, 86399}};
    for (const Case& c : cases) {
        struct dos::time t {};
        t.ti_hour = c.hour;
        t.ti_min = c.minute;
        t.ti_sec = c.second;
        t.ti_hund = c.hundredths;
        // A uint8_t would print as a character, so the parts are turned into int for the message.
        EXPECT_EQ(SecsPastMidnight(t), c.seconds) << int(c.hour) << ":" << int(c.minute) << ":" << int(c.second);
    }
}

namespace readback {

using namespace std::chrono;

// DOS at hh:mm:ss.30 on its date, and the chip showing `chip` half a second
// into its second: its next update comes half a second later, when DOS reads
// .80, so DOS's time rounded up is the second the chip has just begun.
void clocks(TestMachine& m, const Clock& dos, const Clock& chip) {
    m.set_dos(dos.year, dos.month, dos.day, dos.hour, dos.minute, dos.second, 30);
    machine::TrueTime shown = sys_days{year{chip.year} / chip.month / chip.day} + hours{chip.hour} +
                              minutes{chip.minute} + seconds{chip.second} + milliseconds{500};
    machine::rtc_power_on(m.pc().rtc, shown, 0x32, machine::now(m.pc().clock));
}

// What the restore says of the chip, with the restore's own bits as given.
std::string told(TestMachine& m, int how) {
    return m.run_as_program([how] { TellRestore(how | SettleChip(0x32), 0); }).out;
}

constexpr Clock kDos{1999, 6, 15, 10, 20, 30};

// Each window of the read-back with a case on each side: a second or two
// apart is the same time, even across a midnight; a century one away is the
// BIOS's copy and goes back in; anything else is said, with the amount.
TEST(ReadBack, TheChipAgreesWithinTwoSecondsAndIsToldByHowMuchBeyond) {
    const struct {
        const char* name;
        Clock dos, chip;
        const char* says;  // "" for nothing
    } cases[] = {
        {"the same time", kDos, kDos, ""},
        {"2 s ahead", kDos, {1999, 6, 15, 10, 20, 32}, ""},
        {"3 s ahead", kDos, {1999, 6, 15, 10, 20, 33}, "The clock chip is 3 s ahead of DOS's date and time:"},
        {"2 s behind", kDos, {1999, 6, 15, 10, 20, 28}, ""},
        {"3 s behind", kDos, {1999, 6, 15, 10, 20, 27}, "The clock chip is 3 s behind DOS's date and time:"},
        {"a midnight between, 2 s", {1999, 6, 16, 0, 0, 0}, {1999, 6, 15, 23, 59, 58}, ""},
        {"a midnight between, 3 s",
         {1999, 6, 16, 0, 0, 1},
         {1999, 6, 15, 23, 59, 58},
         "The clock chip is 3 s behind DOS's date and time:"},
        {"an hour early, as Bochs's",
         kDos,
         {1999, 6, 15, 9, 20, 30},
         "The clock chip is 1 h 0 min behind DOS's date and time:"},
        {"a second short of an hour early", kDos, {1999, 6, 15, 9, 20, 31}, "The clock chip is 1 h 0 min behind DOS's"},
        {"9 min 59 s behind", kDos, {1999, 6, 15, 10, 10, 31}, "The clock chip is 9 min 59 s behind DOS's"},
        {"10 min 29 s behind", kDos, {1999, 6, 15, 10, 10, 1}, "The clock chip is 10 min behind DOS's"},
        {"10 min 30 s behind", kDos, {1999, 6, 15, 10, 10, 0}, "The clock chip is 11 min behind DOS's"},
        {"a day ahead",
         kDos,
         {1999, 6, 16, 10, 20, 30},
         "The clock chip is 1 d 0 h 0 min ahead of DOS's date and time:"},
        {"a day and 2 min behind", kDos, {1999, 6, 14, 10, 18, 25}, "The clock chip is 1 d 0 h 2 min behind DOS's"},
        {"on the leap day",
         kDos,
         {2000, 2, 29, 0, 0, 5},
         "The clock chip is 258 d 13 h 40 min ahead of DOS's date and time:"},
        {"a century ahead", kDos, {2099, 6, 15, 10, 20, 30}, ""},
        {"a century behind", kDos, {1899, 6, 15, 10, 20, 30}, ""},
        {"two centuries ahead",
         kDos,
         {2199, 6, 15, 10, 20, 30},
         "The clock chip keeps another date or time: please set it in the PC's setup."},
        {"a century ahead and a day",
         kDos,
         {2099, 6, 16, 10, 20, 30},
         "The clock chip keeps another date or time: please set it in the PC's setup."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        clocks(m, c.dos, c.chip);
        const std::string out = told(m, 0);
        if (*c.says == '\0') {
            EXPECT_EQ(out, "");
            EXPECT_EQ(machine::rtc_read_datetime(m.pc().rtc, 0x32, machine::now(m.pc().clock)).century, 19);
        } else {
            EXPECT_THAT(out, HasSubstr(c.says));
        }
    }
}

// The chip is told to be set, unless DOS's own time is in doubt and the
// chip is ahead of it on a real date: then DOS is the clock to set.
TEST(ReadBack, DosIsNamedOnlyWhenItsTimeIsInDoubtAndTheChipIsAheadOnARealDate) {
    const char kDosLine[] = "DOS's date and time are 11 s behind the clock chip's:";
    const struct {
        const char* name;
        int how;
        Clock chip;
        const char* says;
    } cases[] = {
        {"the restart not counted, the chip ahead", RESTORE_RESTART_UNCOUNTED, {1999, 6, 15, 10, 20, 41}, kDosLine},
        {"the leap-year test not counted", RESTORE_LEAP_UNCOUNTED, {1999, 6, 15, 10, 20, 41}, kDosLine},
        {"DOS did not hold the time", RESTORE_NOT_HELD, {1999, 6, 15, 10, 20, 41}, kDosLine},
        {"every span counted", 0, {1999, 6, 15, 10, 20, 41}, "The clock chip is 11 s ahead of DOS's date and time:"},
        {"the chip behind",
         RESTORE_RESTART_UNCOUNTED,
         {1999, 6, 15, 10, 20, 19},
         "The clock chip is 11 s behind DOS's"},
        {"the chip ahead on a test date", RESTORE_RESTART_UNCOUNTED, {2000, 1, 1, 0, 0, 11}, "The clock chip is 199 d"},
        {"the chip 2 s ahead", RESTORE_RESTART_UNCOUNTED, {1999, 6, 15, 10, 20, 32}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        clocks(m, kDos, c.chip);
        const std::string out = told(m, c.how);
        EXPECT_THAT(out, HasSubstr(c.says));
        const bool dos = std::string(c.says) == kDosLine;
        if (*c.says == '\0') {
            EXPECT_THAT(out, Not(HasSubstr("set")));
            continue;
        }
        EXPECT_EQ(out.find("please set them with DOS's DATE and TIME commands.") != std::string::npos, dos);
        EXPECT_EQ(out.find("please set it in the PC's setup.") != std::string::npos, !dos);
    }
}

// A time written to Bochs's chip reads back as written until its next
// update: the read-back waits for it, and sees the hour.
TEST(ReadBack, ItSeesWhatTheChipKeepsAfterItsNextUpdate) {
    TestMachine m;
    clocks(m, kDos, kDos);
    m.pc().rtc.config.full_calendar = true;
    m.pc().rtc.config.written_hour_early = true;
    machine::rtc_write_register(m.pc().rtc, 0x00, 0x30, machine::now(m.pc().clock));
    EXPECT_THAT(told(m, 0), HasSubstr("The clock chip is 1 h 0 min behind DOS's date and time:"));
}

// A chip that does not count (SET held) ends the wait within seconds.
TEST(ReadBack, AChipThatDoesNotCountEndsTheWait) {
    TestMachine m;
    clocks(m, kDos, kDos);
    machine::rtc_write_register(m.pc().rtc, 0x0B, 0x82, machine::now(m.pc().clock));
    const machine::MachineTime before = machine::now(m.pc().clock);
    m.run_as_program([] { WaitCMOSUpdate(); });
    const machine::MachineTime waited = machine::now(m.pc().clock) - before;
    EXPECT_GE(waited, seconds{1});
    EXPECT_LE(waited, seconds{5});
}

}  // namespace readback

}  // namespace
