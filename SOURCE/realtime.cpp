#include "realtime.h"

#include <cstdint>

#include "platform/dos.h"

// How far the clock read back may stand from the time set: the moment
// between the two calls, never a day or the hours of a time of day kept.
enum { READ_BACK_BEFORE = 1, READ_BACK_AFTER = 3 };
const int32_t A_YEAR = 365L * 86400;

const char Reinstated[] = "have been re-instated. Please check them";
const char NotReinstated[] = "could not be re-instated. Please set them";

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

int SetRealTime(int32_t seqtime) {
    dos::stime(&seqtime);
    int32_t held = dos::time(nullptr) - seqtime;
    return held >= -READ_BACK_BEFORE && held <= READ_BACK_AFTER ? 0 : 1;
}

// The time of day since the set counts the seconds passed; still before
// midnight, less than a second has.
int RestoreClock(int32_t seqtime) {
    struct dos::time curtime;
    dos::gettime(&curtime);
    int32_t passed = SecsPastMidnight(curtime);
    if (curtime.ti_hour == 23 && curtime.ti_min == 59) passed = 0;
    return SetRealTime(seqtime + passed);
}
