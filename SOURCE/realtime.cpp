// SPDX-License-Identifier: MIT
#include "realtime.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/dos.h"
#include "probe/cmosclock.h"
#include "probe/cmosdate.h"
#include "probe/cmosregs.h"

// How far the clock read back may stand from the time set: the moment
// between the two calls, never a day or the hours of a time of day kept.
enum { READ_BACK_BEFORE = 1, READ_BACK_AFTER = 3 };
const int32_t A_YEAR = 365L * 86400;
const int32_t A_DAY = 86400;
// The chip counts its seconds from boundaries of its own, and DOS's restored
// time starts at hundredths 0: a second or two apart is the same time.
enum { CHIP_AGREES_WITHIN = 2 };
// The days after the two sets, as year * 10000 + month * 100 + day.
const int32_t DAY_AFTER_YEAR_END = 20000101L;
const int32_t DAY_AFTER_LEAP_SET = 20000229L;
const int32_t YEAR_END_DAY = 19991231L;
const int32_t LEAP_SET_DAY = 20000228L;
// Where DOS starts when the BIOS gives it no date it takes.
enum { DOS_FIRST_YEAR = 1980 };

const char Reinstated[] = "have been re-instated. Please check them";
const char NotReinstated[] = "could not be re-instated. Please set them";

static const char RestartUncounted[] = "The time the restart took";
static const char LeapUncounted[] = "The leap-year test's time";
static const char Uncounted[] = " could not be counted: the clock may be behind by it.";
#define CHIP_HOW_TO "please set it in the PC's setup."
static const char ChipDiffers[] = "The clock chip keeps another date or time: " CHIP_HOW_TO;
enum { CHIP_HOW_TO_AT = sizeof ChipDiffers - sizeof CHIP_HOW_TO };
static const char DaysUnknown[] = "Date and time may be days behind:";
static const char DosHowTo[] = "please set them with DOS's DATE and TIME commands.";
static const char ClockKept[] = "After the restart the clock showed the real time: it has been kept.";
static const char ChipIs[] = "The clock chip is";
static const char ChipIsFrom[] = " DOS's date and time:";
static const char DosIs[] = "DOS's date and time are";
static const char DosIsFrom[] = " the clock chip's:";

// The chip against DOS at the last read-back, in seconds (chip ahead when
// positive); measured is 0 when the chip holds no date and time at all, or
// one too far off to count in seconds.
static struct {
    int measured;
    int before2000;
    int32_t seconds;
} apart;
enum { APART_DAYS_MEASURED = 20000, AMOUNT_IN_MINUTES = 600 };

static int32_t DateKey(struct dos::date d) {
    return static_cast<int32_t>(d.da_year) * 10000 + static_cast<int32_t>(d.da_mon) * 100 + d.da_day;
}

static int InSetSecond(struct dos::time t) { return t.ti_hour == 23 && t.ti_min == 59 && t.ti_sec == 59; }

// Days since a fixed day of a proleptic Gregorian calendar; for comparing
// two dates only.
static int32_t DayNumber(int32_t y, int32_t m, int32_t d) {
    if (m <= 2) {
        y--;
        m += 12;
    }
    return 365 * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d;
}

int ChipRanIntoAnotherYear(const CMOS_Clock& from, const CMOS_Clock& to) {
    int years = (to.century - from.century) * 100 + to.year - from.year;
    if (years < 1 || years > 99 || (years > 1 && to.month == 1 && to.day == 1)) return 0;
    // Past any midnight but the year's last, a day or more went by; past
    // that one from before 23:00, an hour or more.
    if (years > 1 || from.month != 12 || from.day != 31 || from.hour != 23 || to.month != 1 || to.day != 1 ||
        to.hour != 0)
        return 1;
    return (60 - from.minute + to.minute) * 60 + to.second - from.second > A_RESTART_TAKES;
}

void ReadClock(struct dos::date* d, struct dos::time* t) {
    struct dos::date again;
    dos::getdate(d);
    dos::gettime(t);
    dos::getdate(&again);
    if (DateKey(again) != DateKey(*d)) {
        *d = again;
        dos::gettime(t);
    }
}

void TestMoment(struct dos::date* d, struct dos::time* t, int16_t year, int8_t month, int8_t day) {
    d->da_year = year;
    d->da_mon = month;
    d->da_day = day;
    t->ti_hour = 23;
    t->ti_min = 59;
    t->ti_sec = 59;
    t->ti_hund = 90;
}

int UnfinishedTest(int32_t seqtime) {
    int32_t now = dos::time(nullptr);
    return seqtime < YEAR_2000 && (now >= TEST_DATES_FROM || now <= seqtime - A_YEAR);
}

int32_t SecsPastMidnight(struct dos::time t) {
    return static_cast<int32_t>(t.ti_hour) * 3600 + static_cast<int32_t>(t.ti_min) * 60 + t.ti_sec;
}

int PastSetDay(int set, struct dos::date d) {
    return DateKey(d) >= (set == SET_LEAP ? DAY_AFTER_LEAP_SET : DAY_AFTER_YEAR_END);
}

// Only a midnight the clock ran through makes its time of day the time
// since the set; a clock put back (Bochs's chip an hour early, DOSBox's
// showing the host's day) or one that stood still would add hours that
// never passed.
int32_t TimeSinceSet(int set, struct dos::date d, struct dos::time t) {
    if (PastSetDay(set, d)) return SecsPastMidnight(t);
    // Dates a BIOS or DOS puts in place of the test's at boot keep the time of day.
    if (set == SET_YEAR_END && d.da_year < 1999) return SecsPastMidnight(t);
    if (DateKey(d) == (set == SET_LEAP ? LEAP_SET_DAY : YEAR_END_DAY) && InSetSecond(t)) return 0;
    return -1;
}

int IsRealDate(struct dos::date d) {
    if (d.da_year >= 2000 || DateKey(d) == YEAR_END_DAY) return 0;
    return d.da_year != DOS_FIRST_YEAR && (d.da_mon != 1 || d.da_day != 1);
}

int IsRealTime(int32_t seqtime, struct dos::date d) { return IsRealDate(d) && dos::time(nullptr) >= seqtime; }

// A date a BIOS puts in at boot (1 January 1994) or a year past 2000 tells
// nothing of how long the PC was off: -1.
static int32_t DaysRunOn(struct dos::date d) {
    int32_t days = DayNumber(d.da_year, d.da_mon, d.da_day);
    if (d.da_year < 1999) {
        CMOS_Clock chip = GetCMOSClock(CENTURY_AT);
        days = DayNumber(chip.year + 2000, chip.month, chip.day);
    }
    // A month or day out of its range lands outside the year's days.
    days -= DayNumber(2000, 1, 1);
    return days <= 365 ? days : -1;
}

int32_t SpanSinceSet(int set, int32_t* seqtime, struct dos::date d, struct dos::time t, int* how) {
    if (seqtime != nullptr && IsRealTime(*seqtime, d)) {
        *seqtime = dos::time(nullptr);
        *how |= RESTORE_CLOCK_KEPT;
        return 0;
    }
    int32_t passed = TimeSinceSet(set, d, t);
    if (passed >= 0 && set == SET_YEAR_END && d.da_year != 1999) {
        int32_t days = DaysRunOn(d);
        if (days < 0) *how |= RESTORE_DAYS_UNKNOWN;
        return passed + (days > 0 ? days * A_DAY : 0);
    }
    if (passed >= 0) return passed;
    *how |= set == SET_LEAP ? RESTORE_LEAP_UNCOUNTED : RESTORE_RESTART_UNCOUNTED;
    return 0;
}

int SetRealTime(int32_t seqtime) {
    dos::stime(&seqtime);
    int32_t held = dos::time(nullptr) - seqtime;
    return held >= -READ_BACK_BEFORE && held <= READ_BACK_AFTER ? 0 : 1;
}

int32_t RealTimeNow(int32_t seqtime, int set, int* how) {
    struct dos::date curdate;
    struct dos::time curtime;
    ReadClock(&curdate, &curtime);
    int32_t passed = SpanSinceSet(set, &seqtime, curdate, curtime, how);
    return seqtime + passed;
}

int RestoreClock(int32_t seqtime, int set) {
    int how = 0;
    int32_t now = RealTimeNow(seqtime, set, &how);
    // Not even its hundredths are set back.
    if (how & RESTORE_CLOCK_KEPT) return how;
    if (SetRealTime(now) != 0) how |= RESTORE_NOT_HELD;
    return how;
}

static void ReadBoth(uint8_t centuryreg, struct dos::date* d, struct dos::time* t, CMOS_Clock* chip) {
    struct dos::date again;
    for (int tries = 0; tries < 2; tries++) {
        dos::getdate(d);
        dos::gettime(t);
        *chip = GetCMOSClock(centuryreg);
        dos::getdate(&again);
        if (DateKey(again) == DateKey(*d)) return;
    }
}

static int ChipAgrees(struct dos::date d, struct dos::time t, const CMOS_Clock& chip) {
    int32_t year = static_cast<int32_t>(chip.century) * 100 + chip.year;
    int32_t days = DayNumber(year, chip.month, chip.day) - DayNumber(d.da_year, d.da_mon, d.da_day);
    apart.measured = chip.month >= 1 && chip.month <= 12 && chip.day >= 1 && chip.day <= 31 && chip.hour >= 0 &&
                     chip.hour <= 23 && chip.minute >= 0 && chip.minute <= 59 && chip.second >= 0 &&
                     chip.second <= 59 && days > -APART_DAYS_MEASURED && days < APART_DAYS_MEASURED;
    apart.before2000 = year < 2000;
    if (!apart.measured) return 0;
    // Read as the chip's second began: DOS's time rounded up is that second.
    apart.seconds = days * A_DAY + static_cast<int32_t>(chip.hour) * 3600 + static_cast<int32_t>(chip.minute) * 60 +
                    chip.second - SecsPastMidnight(t) - (t.ti_hund > 0 ? 1 : 0);
    return apart.seconds >= -CHIP_AGREES_WITHIN && apart.seconds <= CHIP_AGREES_WITHIN;
}

int SettleChip(uint8_t centuryreg) {
    struct dos::date d;
    struct dos::time t;
    CMOS_Clock chip;
    WaitCMOSUpdate();
    ReadBoth(centuryreg, &d, &t, &chip);
    int16_t century = static_cast<int16_t>(d.da_year / 100);
    int centuryonly = chip.year == d.da_year % 100 && chip.month == d.da_mon && chip.day == d.da_day &&
                      (chip.century == century + 1 || chip.century == century - 1);
    if (centuryonly) {
        PutCMOSCentury(centuryreg, static_cast<uint8_t>(century / 10 * 16 + century % 10));
        WaitCMOSUpdate();
        ReadBoth(centuryreg, &d, &t, &chip);
    }
    return ChipAgrees(d, t, chip) ? 0 : RESTORE_CHIP_DIFFERS;
}

uint8_t ChipCenturyRegister() {
    struct dos::date d;
    char cent32 = 0;
    char cent37 = 0;
    dos::getdate(&d);
    // The test's dates are all in 2000.
    const int16_t centuries[2] = {static_cast<int16_t>(d.da_year / 100), 20};
    for (int i = 0; i < 2; i++) {
        GetCMOSDate(centuries[i], &cent32, &cent37, DETECT_CENTURY);
        if (cent32 == 1) return CENTURY_AT;
        if (cent37 == 1) return CENTURY_PS2;
    }
    return GetPCType() == MODEL_AT ? CENTURY_AT : CENTURY_PS2;
}

void TellRestore(int how, int console) {
    int (*say)(const char*, ...) = console ? dos::cprintf : dos::printf;
    const char* newline = console ? "\n\r" : "\n";
    static const int bits[5] = {RESTORE_CLOCK_KEPT, RESTORE_DAYS_UNKNOWN, RESTORE_DAYS_UNKNOWN,
                                RESTORE_RESTART_UNCOUNTED, RESTORE_LEAP_UNCOUNTED};
    static const char* const lines[5] = {ClockKept, DaysUnknown, DosHowTo, RestartUncounted, LeapUncounted};
    for (int i = 0; i < 5; i++)
        if (how & bits[i]) say("%s%s%s", newline, lines[i], i > 2 ? Uncounted : "");
    if (!(how & RESTORE_CHIP_DIFFERS)) return;
    if (!apart.measured) {
        say("%s%s", newline, ChipDiffers);
        return;
    }
    // A DOS time that may be behind, and a chip ahead of it on a real date:
    // the chip kept the real time (one that ignores writes does).
    int ahead = apart.seconds > 0;
    int dosdoubtful = how & (RESTORE_NOT_HELD | RESTORE_RESTART_UNCOUNTED | RESTORE_LEAP_UNCOUNTED);
    int dos = dosdoubtful && apart.before2000 && ahead;
    int32_t seconds = ahead ? apart.seconds : -apart.seconds;
    // "2 min 5 s", "1 h 0 min": from the first unit that is not 0; ten
    // minutes and more to the nearest minute, as the chip's second boundary
    // may fall a second either way of DOS's.
    int last = seconds >= AMOUNT_IN_MINUTES ? 2 : 3;
    if (last == 2) seconds += 30;
    const int32_t parts[4] = {seconds / A_DAY, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
    static const char* const units[4] = {" d", " h", " min", " s"};
    say("%s%s", newline, dos ? DosIs : ChipIs);
    int begun = 0;
    for (int i = 0; i <= last; i++) {
        begun |= parts[i] != 0 || i == last;
        if (begun) say(" %d%s", static_cast<int>(parts[i]), units[i]);
    }
    // The clock named is behind when the chip is ahead of DOS, and so on.
    say("%s%s%s%s", ahead == dos ? " behind" : " ahead of", dos ? DosIsFrom : ChipIsFrom, newline,
        dos ? DosHowTo : ChipDiffers + CHIP_HOW_TO_AT);
}
