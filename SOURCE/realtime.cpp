#include "realtime.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/dos.h"
#include "probe/cmosclock.h"
#include "probe/cmosdate.h"

// How far the clock read back may stand from the time set: the moment
// between the two calls, never a day or the hours of a time of day kept.
enum { READ_BACK_BEFORE = 1, READ_BACK_AFTER = 3 };
const int32_t A_YEAR = 365L * 86400;
const int32_t A_DAY = 86400;
// The chip counts its seconds from boundaries of its own, and DOS's restored
// time starts at hundredths 0: a second or two apart is the same time.
enum { CHIP_AGREES_WITHIN = 2 };
enum { CENTURY_AT = 0x32, CENTURY_PS2 = 0x37, MODEL_AT = 0xFC };
// The days after the two sets, as year * 10000 + month * 100 + day.
const int32_t DAY_AFTER_YEAR_END = 20000101L;
const int32_t DAY_AFTER_LEAP_SET = 20000229L;
const int32_t YEAR_END_DAY = 19991231L;
const int32_t LEAP_SET_DAY = 20000228L;

const char Reinstated[] = "have been re-instated. Please check them";
const char NotReinstated[] = "could not be re-instated. Please set them";

static const char RestartUncounted[] = "The time the restart took could not be counted: the clock may be behind by it.";
static const char LeapUncounted[] = "The leap-year test's time could not be counted: the clock may be behind by it.";
static const char ChipDiffers[] = "The clock chip keeps another date or time: please set it in the PC's setup.";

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

int SetRealTime(int32_t seqtime) {
    dos::stime(&seqtime);
    int32_t held = dos::time(nullptr) - seqtime;
    return held >= -READ_BACK_BEFORE && held <= READ_BACK_AFTER ? 0 : 1;
}

int32_t RealTimeNow(int32_t seqtime, int set, int* how) {
    struct dos::date curdate;
    struct dos::time curtime;
    ReadClock(&curdate, &curtime);
    int32_t passed = TimeSinceSet(set, curdate, curtime);
    if (passed >= 0) return seqtime + passed;
    *how |= set == SET_LEAP ? RESTORE_LEAP_UNCOUNTED : RESTORE_RESTART_UNCOUNTED;
    return seqtime;
}

int RestoreClock(int32_t seqtime, int set) {
    int how = 0;
    if (SetRealTime(RealTimeNow(seqtime, set, &how)) != 0) how |= RESTORE_NOT_HELD;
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
    if (chip.month < 1 || chip.month > 12 || chip.day < 1 || chip.day > 31) return 0;
    int32_t days = DayNumber(static_cast<int32_t>(chip.century) * 100 + chip.year, chip.month, chip.day) -
                   DayNumber(d.da_year, d.da_mon, d.da_day);
    if (days < -1 || days > 1) return 0;
    int32_t apart = days * A_DAY + static_cast<int32_t>(chip.hour) * 3600 + static_cast<int32_t>(chip.minute) * 60 +
                    chip.second - SecsPastMidnight(t);
    return apart >= -CHIP_AGREES_WITHIN && apart <= CHIP_AGREES_WITHIN;
}

int SettleChip(uint8_t centuryreg) {
    struct dos::date d;
    struct dos::time t;
    CMOS_Clock chip;
    ReadBoth(centuryreg, &d, &t, &chip);
    int16_t century = static_cast<int16_t>(d.da_year / 100);
    int centuryonly = chip.year == d.da_year % 100 && chip.month == d.da_mon && chip.day == d.da_day &&
                      (chip.century == century + 1 || chip.century == century - 1);
    if (centuryonly) {
        PutCMOSCentury(centuryreg, static_cast<uint8_t>(century / 10 * 16 + century % 10));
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

int RestoreNotes(int how, const char* notes[RESTORE_NOTES]) {
    int count = 0;
    if (how & RESTORE_RESTART_UNCOUNTED) notes[count++] = RestartUncounted;
    if (how & RESTORE_LEAP_UNCOUNTED) notes[count++] = LeapUncounted;
    if (how & RESTORE_CHIP_DIFFERS) notes[count++] = ChipDiffers;
    return count;
}

void TellRestore(int how, int console) {
    const char* notes[RESTORE_NOTES];
    int count = RestoreNotes(how, notes);
    for (int i = 0; i < count; i++) {
        if (console)
            dos::cprintf("\n\r%s", notes[i]);
        else
            dos::printf("\n%s", notes[i]);
    }
}
