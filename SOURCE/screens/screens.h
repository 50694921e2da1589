// SPDX-License-Identifier: MIT
// The framed screens: the frame, the message screens and the results grid.
#ifndef CENTURIO_SCREENS_SCREENS_H
#define CENTURIO_SCREENS_SCREENS_H

#include "results.h"

// Draws the blue screen with the banner on row 1 and its double line on
// row 2; leaves light grey on blue and the cursor in column 73 of row 2.
void ShowHead();
// Reads keys until one is `first` or `second`; gives it. An extended key's
// scan code is read with its 0 and dropped, never taken for a key of its own.
int WaitFor(int first, int second);

// The message screens hide the cursor, draw their text from row 4 and wait
// for Enter (Screen1: Enter or Esc); every other key is read and ignored.
int Screen1();  // 0 for Enter, 1 for Esc
// Screen1 without its wait, for a caller that adds a line of its own below.
void DrawScreen1();
void Screen4();
void Screen5(Test_Results results);  // reads CMOSRol and BIOSFix only
void Screen6();
void Screen7();

// The results grid: the seven labelled rows, cells empty; waits for nothing.
void Screen2();

// The prompt under the finished grid, then the advice screen the failed
// tests call for (Screen6 when only a BIOS update mends them, else Screen5).
void ShowSummary(Test_Results r);

// The looks of a grid cell. NOT_RETESTED: a resumed test kept no verdict
// for the row, and the chip may show its own set.
enum { LOOK_PASS = 0, LOOK_FAIL = 1, LOOK_NA = 2, LOOK_TESTING = 3, LOOK_BLANK = 4, LOOK_NOT_RETESTED = 5 };

// The grid rows that take a cell.
enum {
    ROW_BIOS_ACCEPT = 6,
    ROW_RTC_ROLLOVER = 8,
    ROW_BIOS_ROLLOVER = 10,
    ROW_BIOS_FIX = 12,
    ROW_BIOS_LEAP = 14,
    ROW_FORCE_LEAP = 16,
    ROW_RTC_LEAP = 18
};

// Writes one cell from column 45 of `row`. The N/A text belongs to its row
// (12 or 16); the colours stay set afterwards.
void ShowCell(int row, int look);
// The look a row's cell last took, or -1 when it has shown none.
int ShownLook(int row);
// Below the rows: the test was resumed after an interruption, with what
// became of the BIOS fix: kept, or not tested again as the chip may hold
// the test's own date, ran on longer than a restart takes, or was put
// right in the meantime.
enum { RESUMED_KEPT = 0, RESUMED_OWN_DATE = 1, RESUMED_RAN_ON = 2, RESUMED_PUT_RIGHT = 3 };
void ShowResumed(int why);
// 1 once ShowResumed has been shown.
int GridResumed();
// Keeps a row's look without drawing it: the first part's verdicts, which
// no grid shows until the second part.
void KeepLook(int row, int look);

#endif
