// SPDX-License-Identifier: MIT
// The seconds count and timed waits, built on the DOS date and time of day.
#include <cstdint>

#include "dos.h"
#include "ports.h"

namespace dos {
namespace {

const int32_t SECONDS_PER_DAY = 86400;
// Unchanged readings before the chip is asked (far more than a tick takes
// on any PC), the chip's seconds that must pass while the clock stands
// still, and the readings that decide it when no chip answers.
const int32_t STILL_BEFORE_CHIP = 1024;
const uint8_t STOPPED_CHIP_SECONDS = 5;
const int32_t STOPPED_READINGS = 1048576L;
const uint8_t CHIP_SECONDS_REGISTER = 0;

uint8_t chip_second() {
    outportb(CMOS_REQUEST_PORT, CHIP_SECONDS_REGISTER);
    return inportb(CMOS_VALUE_PORT);
}

int same_time(const struct time* a, const struct time* b) {
    return a->ti_hund == b->ti_hund && a->ti_sec == b->ti_sec && a->ti_min == b->ti_min && a->ti_hour == b->ti_hour;
}

// Days since 1 January 1970 of a civil date (proleptic Gregorian).
int32_t days_from_civil(int32_t y, int32_t m, int32_t d) {
    y -= m <= 2 ? 1 : 0;
    int32_t era = (y >= 0 ? y : y - 399) / 400;
    int32_t yoe = y - era * 400;
    int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int32_t z, int32_t* y, int32_t* m, int32_t* d) {
    z += 719468;
    int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    int32_t doe = z - era * 146097;
    int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int32_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

}  // namespace

int32_t time(int32_t* t) {
    struct date d;
    struct date again;
    struct time tod;
    getdate(&d);
    gettime(&tod);
    getdate(&again);
    // A midnight between the two readings: the time belongs to the later date.
    if (again.da_day != d.da_day || again.da_mon != d.da_mon || again.da_year != d.da_year) {
        d = again;
        gettime(&tod);
    }
    int32_t seconds = days_from_civil(d.da_year, d.da_mon, d.da_day) * SECONDS_PER_DAY +
                      static_cast<int32_t>(tod.ti_hour) * 3600 + static_cast<int32_t>(tod.ti_min) * 60 + tod.ti_sec;
    if (t != nullptr) *t = seconds;
    return seconds;
}

void unixtodos(int32_t t, struct date* d, struct time* tm) {
    int32_t days = t / SECONDS_PER_DAY;
    int32_t rest = t - days * SECONDS_PER_DAY;
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        days--;
    }
    int32_t y = 0;
    int32_t m = 0;
    int32_t day = 0;
    civil_from_days(days, &y, &m, &day);
    d->da_year = static_cast<int16_t>(y);
    d->da_mon = static_cast<int8_t>(m);
    d->da_day = static_cast<int8_t>(day);
    tm->ti_hour = static_cast<uint8_t>(rest / 3600);
    tm->ti_min = static_cast<uint8_t>(rest / 60 % 60);
    tm->ti_sec = static_cast<uint8_t>(rest % 60);
    tm->ti_hund = 0;
}

int stime(const int32_t* t) {
    struct date nd;
    struct time nt;
    unixtodos(*t, &nd, &nt);
    setdate(&nd);
    settime(&nt);
    return 0;
}

void watch_clock(struct clock_watch* w, const struct time* now) {
    w->last = *now;
    w->still = 0;
    w->chipsecond = 0;
    w->chipchanges = 0;
}

int clock_stopped(struct clock_watch* w, const struct time* now) {
    if (!same_time(now, &w->last)) {
        watch_clock(w, now);
        return 0;
    }
    w->still++;
    if (w->still == STILL_BEFORE_CHIP) w->chipsecond = chip_second();
    if (w->still > STILL_BEFORE_CHIP) {
        uint8_t second = chip_second();
        if (second != w->chipsecond) {
            w->chipsecond = second;
            w->chipchanges++;
        }
    }
    return w->chipchanges >= STOPPED_CHIP_SECONDS || w->still >= STOPPED_READINGS;
}

int sleep(unsigned n) {
    struct time now;
    struct clock_watch watch;
    gettime(&now);
    watch_clock(&watch, &now);
    uint8_t hund = now.ti_hund > 90 ? 90 : now.ti_hund;
    uint8_t second = now.ti_sec;
    unsigned changes = 0;
    while (changes < n) {
        gettime(&now);
        if (clock_stopped(&watch, &now)) return 1;
        if (now.ti_sec != second) {
            second = now.ti_sec;
            changes++;
        }
    }
    // The hundredths are reached within the same second; a second that ends
    // first ends the wait as well.
    while (now.ti_hund < hund && now.ti_sec == second) {
        gettime(&now);
        if (clock_stopped(&watch, &now)) return 1;
    }
    return 0;
}

}  // namespace dos
