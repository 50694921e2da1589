// SPDX-License-Identifier: MIT
// The results grid of the second part.
#include <cstdint>

#include "platform/console.h"
#include "screens/screens.h"

namespace {

// The labels end in column 43, which leaves one blank before the cells; the resumed line goes two
// rows below the last label, on row 18.
enum { CELL_COLUMN = 45, RESUMED_ROW = 20, RESUMED_COLUMN = 3 };

// Each row's last look, plus one, so the log tells what the grid showed.
uint8_t shown[ROW_RTC_LEAP + 1];
// Starts at 0 and is only ever set to 1, by ShowResumed.
int resumed;

}  // namespace

void Screen2() {
    dos::_setcursortype(dos::CURSOR_HIDDEN);
    ShowHead();
    dos::textbackground(1);
    dos::textcolor(15);
    dos::gotoxy(34, 4);
    dos::cprintf("Test Results\n\n\r");
    dos::textcolor(7);
    // The title on row 4 ends two rows down, so the labels fall on rows 6, 8 and so on to 18: the
    // ROW_ values must change with any line moved here.
    dos::cprintf("              BIOS Acceptance of Year 2000:\n\n\r"
                 "             Real Time Clock Date Rollover:\n\n\r"
                 "                        BIOS Date Rollover:\n\n\r"
                 "     BIOS Fix of Invalid CMOS Date on Boot:\n\n\r"
                 "               BIOS Leap Year in Year 2000:\n\n\r"
                 "                 Force BIOS to 29 Feb 2000:\n\n\r"
                 "    Real Time Clock Leap Year in Year 2000:\n\n\r");
}

// The array starts as zeros, so a row never given a look yields 0 - 1 = -1, while LOOK_PASS, kept
// as 1, yields 0.
int ShownLook(int row) { return row >= 0 && row <= ROW_RTC_LEAP ? shown[row] - 1 : -1; }

void KeepLook(int row, int look) {
    if (row >= 0 && row <= ROW_RTC_LEAP) shown[row] = static_cast<uint8_t>(look + 1);
}

// The look is kept before drawing, so ShownLook agrees with the screen.
void ShowCell(int row, int look) {
    KeepLook(row, look);
    dos::gotoxy(CELL_COLUMN, row);
    switch (look) {
    case LOOK_PASS:
        dos::textbackground(1);
        dos::textcolor(2);
        dos::cprintf("Pass");
        break;
    case LOOK_FAIL:
        dos::textbackground(1);
        dos::textcolor(4);
        dos::cprintf("Fail");
        break;
    case LOOK_NA:
        dos::textbackground(1);
        dos::textcolor(3);
        // Only rows 12 and 16 can be N/A; any other row gets row 16's text.
        if (row == ROW_BIOS_FIX)
            dos::cprintf("N/A - RTC Rollover was OK");
        else
            dos::cprintf("N/A - BIOS Leap Year was OK");
        break;
    case LOOK_TESTING:
        // 0x9B is blinking light cyan on blue; the textcolor calls of the verdicts end the
        // blinking.
        dos::textattr(0x9B);
        dos::cprintf("Testing...");
        break;
    case LOOK_BLANK:
        dos::textbackground(1);
        // Ten spaces cover "Testing..." exactly. Without this step first, "Pass" written over it
        // would read "Passing...".
        dos::cprintf("          ");
        break;
    case LOOK_NOT_RETESTED:
        dos::textbackground(1);
        dos::textcolor(14);
        dos::cprintf("Could not be tested again");
        break;
    }
}

// The texts stand in the order of the RESUMED_ values, and why indexes them unchecked, so it must
// be 0 to 3.
void ShowResumed(int why) {
    static const char* const whys[4] = {"BIOS fix as found before it", "the chip may hold the test's own date",
                                        "the chip ran on longer than a restart", "the clock was put right meanwhile"};
    resumed = 1;
    dos::textbackground(1);
    dos::textcolor(15);
    dos::gotoxy(RESUMED_COLUMN, RESUMED_ROW);
    dos::cprintf("Test resumed after an interruption: %s.", whys[why]);
}

int GridResumed() { return resumed; }

void ShowSummary(Test_Results r) {
    dos::textattr(0x4F);
    // FixKept and the century flags are no failures and do not count here.
    if (r.BIOSAccept || r.BIOSLeap || r.CMOSLeap || r.CMOSRol || r.BIOSFix) {
        dos::gotoxy(26, 23);
        dos::cprintf(" Press [Enter] to Continue ");
        // The advice screen clears the grid, so it waits until the user has read the verdicts.
        WaitFor(13, 13);
        if (r.BIOSAccept || r.BIOSLeap || r.CMOSLeap)
            Screen6();
        else
            Screen5(r);
    } else {
        dos::gotoxy(27, 23);
        dos::cprintf(" Press [Enter] to Finish ");
        WaitFor(13, 13);
    }
}
