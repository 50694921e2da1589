// SPDX-License-Identifier: MIT
// YEARSHFT's arithmetic and its file: how many years a date past 1999 is
// moved back for the test, and the record that carries them to the end of it.
#ifndef CENTURIO_YEARSHIFT_YEARS_H
#define CENTURIO_YEARSHIFT_YEARS_H

#include <cstdint>

// The years to take away from a DOS year so that it lands in 1980-1999,
// the years before 2000 that DOS holds: whole 28-year cycles, which keep
// weekdays and leap years alike from 1901 to 2099, where one lands there;
// else whole 4-year ones, which keep the leap years. 0 for a year before
// 2000 or past 2099.
int ShiftYears(int year);

struct Year_Shift {
    int16_t years;  // taken away; a multiple of 4, 4 to 120
    int32_t logat;  // CENTURIO.LOG's length when the date was moved back
};

// The file's one line, CR LF included, e.g.
//   YEARSHFT 028 LOG 000001234 CHECK 5A1C
// the years, the log's length and a check over what comes before it.
enum { SHIFT_LINE_SIZE = 39 };
// Gives the line's length, SHIFT_LINE_SIZE; logat below a thousand million.
int BuildShiftLine(char* line, const Year_Shift& shift);
// 0 with the record filled when the bytes are a whole line BuildShiftLine
// wrote, -1 for anything else (cut short, changed, foreign).
int ParseShiftLine(const char* bytes, int length, Year_Shift* shift);

#endif
