// The real time around the test's clock sets: the moment each test starts
// from, whether a saved time belongs to a test, and putting it back.
#ifndef CENTURIO_REALTIME_H
#define CENTURIO_REALTIME_H

#include <cstdint>

#include "platform/dos.h"

// 31 December 1999 23:59:59 and 1 January 2000 00:00:00, as seconds counts.
const int32_t TEST_DATES_FROM = 946684799;
const int32_t YEAR_2000 = 946684800;

// What becomes of the real time, after "Your date and time ".
extern const char Reinstated[];
extern const char NotReinstated[];

// The moment every test starts from: 23:59:59.90 on the given day.
void TestMoment(struct dos::date* d, struct dos::time* t, int16_t year, int8_t month, int8_t day);
// 1 when a saved time is one an unfinished test left: a first part saves
// only times before 2000, and the clock then stands on the test's dates,
// or on a date a BIOS made of them at boot (1980, 1994): a year and more
// before the saved time, where no clock that ran on from it can be.
int UnfinishedTest(int32_t seqtime);
// 0 to 86399; the hundredths are ignored.
int32_t SecsPastMidnight(struct dos::time t);
// Sets the clock from a seconds count and reads it back: 0 when DOS holds
// it, 1 when it kept another date or time.
int SetRealTime(int32_t seqtime);
// Puts the real time back from a saved time taken just before the clock was
// set to 23:59:59.90; 0 or 1 as SetRealTime.
int RestoreClock(int32_t seqtime);

#endif
