// SPDX-License-Identifier: MIT
// The real time around the test's clock sets: the moment each test starts
// from, whether a saved time belongs to a test, and putting it back.
#ifndef CENTURIO_REALTIME_H
#define CENTURIO_REALTIME_H

#include <cstdint>

#include "platform/dos.h"
#include "probe/cmosclock.h"

// 31 December 1999 23:59:59 and 1 January 2000 00:00:00, as seconds counts.
const int32_t TEST_DATES_FROM = 946684799;
const int32_t YEAR_2000 = 946684800;

// What becomes of the real time, after "Your date and time ".
extern const char Reinstated[];
extern const char NotReinstated[];

// The clock's sets to 23:59:59.90 that a saved time goes with: the first
// part's, on 31 December 1999, and the leap-year test's, on 28 February 2000.
enum { SET_YEAR_END = 0, SET_LEAP = 1 };

// How a restore went, as bits: DOS did not hold the time set; the time
// since the first part's or the leap-year test's set could not be counted
// (the clock may be behind by it); the clock chip, read back, keeps another
// date or time than DOS; the clock showed the real time after the restart
// and was kept; the whole days the clock ran on after the first part's set
// could not be told (the date may be behind by them).
enum {
    RESTORE_NOT_HELD = 1,
    RESTORE_RESTART_UNCOUNTED = 2,
    RESTORE_LEAP_UNCOUNTED = 4,
    RESTORE_CHIP_DIFFERS = 8,
    RESTORE_CLOCK_KEPT = 16,
    RESTORE_DAYS_UNKNOWN = 32
};

// The moment every test starts from: 23:59:59.90 on the given day.
void TestMoment(struct dos::date* d, struct dos::time* t, int16_t year, int8_t month, int8_t day);
// 1 when a saved time is one an unfinished test left: a first part saves
// only times before 2000, and the clock then stands on the test's dates,
// or on a date a BIOS made of them at boot (1980, 1994): a year and more
// before the saved time, where no clock that ran on from it can be.
int UnfinishedTest(int32_t seqtime);
// The date and time of one moment: with a midnight between the readings,
// the time goes with the later date.
void ReadClock(struct dos::date* d, struct dos::time* t);
// 0 to 86399; the hundredths are ignored.
int32_t SecsPastMidnight(struct dos::time t);
// 1 when the date is the day after the set's or later: the clock passed
// the midnight after that set.
int PastSetDay(int set, struct dos::date d);
// The seconds the clock has run since a set, as a reading of it shows them:
// the time of day, once the clock passed the midnight after the set (after
// the first part's, also on a date before 1999 that a BIOS or DOS falls
// back to at boot); 0 in the set's last second. -1 when the reading cannot
// count them: a clock that went back (to 1999 after the first part's set)
// or did not run on (28 February after the leap-year test's).
int32_t TimeSinceSet(int set, struct dos::date d, struct dos::time t);
// 1 when the clock, read just now on date d, shows the real time: a clock
// put right while the test stood (in the PC's setup, or an emulator started
// anew) reads a date before 2000 that none of the test's sets leaves (31
// December 1999) and no BIOS or DOS falls back to (1980, or a 1 January), at
// or after the saved time.
int IsRealTime(int32_t seqtime, struct dos::date d);
// Its date part: a date none of the test's sets leaves and no BIOS or DOS
// falls back to.
int IsRealDate(struct dos::date d);
// The seconds a reading adds to the saved time taken at a set, as
// TimeSinceSet counts them; 0 with RESTORE_*_UNCOUNTED in how when it cannot.
// A reading of the real time (seqtime given; the clock as it stands)
// becomes the saved time itself, adds nothing and sets RESTORE_CLOCK_KEPT.
// After the first part's set it adds the whole days the clock ran on by
// itself: from DOS's date in 2000, or where DOS fell back to a date of its
// own, from the chip's year 00 (1900 on a chip without the century); any
// other date sets RESTORE_DAYS_UNKNOWN.
int32_t SpanSinceSet(int set, int32_t* seqtime, struct dos::date d, struct dos::time t, int* how);
// A restart takes seconds, a minute on the slowest PC or restarted by hand.
enum { A_RESTART_TAKES = 300 };
// 1 when a chip, read before the restart and after it, went into a later
// year in a restart longer than any takes: it may have run there by
// itself, or been set. A BIOS moves a date at boot by a century (a repair)
// or to a 1 January of the years it takes, never by a year's end alone.
int ChipRanIntoAnotherYear(const CMOS_Clock& from, const CMOS_Clock& to);
// Sets the clock from a seconds count and reads it back: 0 when DOS holds
// it, 1 when it kept another date or time.
int SetRealTime(int32_t seqtime);
// The real time while the clock runs on from the given set: a saved time
// taken just before it and the seconds since, as a reading counts them;
// adds the RESTORE_ bit to *how when it cannot count them.
int32_t RealTimeNow(int32_t seqtime, int set, int* how);
// Puts the real time back from a saved time taken just before the given
// set, unless the clock already shows it; RESTORE_ bits (the chip is not
// looked at).
int RestoreClock(int32_t seqtime, int set);
// After a restore, the clock chip read back with the century from
// centuryreg once it has counted its next second: when its date differs
// from DOS's only in the century, as on a BIOS that writes the century of a
// date set only into a copy of its own, the century goes back into
// centuryreg and the chip is read again. 0 when the chip then agrees with
// DOS, RESTORE_CHIP_DIFFERS when it does not (how far apart, for
// TellRestore).
int SettleChip(uint8_t centuryreg);
// The century register of a chip that no first part has looked at in this
// run: the one that holds DOS's century, else the one that holds the
// test's (a BIOS left it there), else the usual one for the machine.
uint8_t ChipCenturyRegister();
// Writes what a restore could not do, or kept, from its RESTORE_ bits (not
// RESTORE_NOT_HELD, which the caller words), each on a line of its own: at
// the console cursor (console), or on standard output. Of two clocks that
// differ it names the chip, unless DOS's own time is in doubt (a span not
// counted, a time not held) and the chip, on a date before 2000, is ahead.
void TellRestore(int how, int console);

#endif
