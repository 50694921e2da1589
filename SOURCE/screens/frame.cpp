// SPDX-License-Identifier: MIT
// The frame every full screen is drawn in, and the message screens.
#include "platform/console.h"
#include "screens/screens.h"

namespace {

// These are the codes getch gives for the two keys; ShowSummary in the grid's file passes the same
// 13 to WaitFor.
enum { KEY_ENTER = 13, KEY_ESC = 27 };
// Starting in column 7, 66 characters end in column 72, so a row drawn at full width leaves the
// cursor in column 73.
enum { BANNER_COLUMN = 7, BANNER_WIDTH = 66 };

// Centred in the 66 columns of the red bar.
const char banner[] = "    Centurio  -  Year 2000 Compliance Test for PC/AT Computers    ";
// sizeof counts the closing null as well, hence the 1 taken off; a banner edited to another length
// stops the build instead of misaligning with the line below it.
static_assert(sizeof banner - 1 == BANNER_WIDTH, "the banner fills columns 7 to 72");

// The part every message screen shares before its text.
void StartMessage() {
    // ShowHead leaves the cursor on row 2, so the two line ends bring the text to column 1 of row
    // 4.
    dos::_setcursortype(dos::CURSOR_HIDDEN);
    ShowHead();
    dos::cprintf("\r\n\r\n");
}

}  // namespace

// Reads keys until one of the two codes. An extended key's scan code is
// read with its 0 and dropped, so Alt+] (0, 27) is not taken for Esc.
int WaitFor(int first, int second) {
    for (;;) {
        int key = dos::getch();
        if (key == 0) {
            dos::getch();
            continue;
        }
        // A screen that takes one key only passes it twice, and the loop then ends on that key
        // alone.
        if (key == first || key == second) return key;
    }
}

void ShowHead() {
    char dblund[BANNER_WIDTH + 1];
    // 0xCD is the double horizontal line in the PC's character set; the cast is there because the
    // value is above what a signed char holds.
    for (int i = 0; i < BANNER_WIDTH; i++) dblund[i] = static_cast<char>(0xCD);
    dblund[BANNER_WIDTH] = '\0';

    // Colours come before clrscr, which fills the screen with the background set at that moment.
    dos::textbackground(1);
    dos::textcolor(15);
    dos::clrscr();
    dos::gotoxy(BANNER_COLUMN, 1);
    dos::textbackground(4);
    dos::cprintf("%s", banner);
    // Back to blue, or the double line would be drawn on the banner's red.
    dos::textbackground(1);
    dos::gotoxy(BANNER_COLUMN, 2);
    dos::cprintf("%s", dblund);
    dos::textcolor(7);
}

int Screen1() {
    DrawScreen1();
    return WaitFor(KEY_ENTER, KEY_ESC) == KEY_ESC ? 1 : 0;
}

void DrawScreen1() {
    StartMessage();
    // In console output \n only moves down and \r returns to column 1, so each line needs both;
    // \n\n\r leaves one empty row.
    dos::cprintf("     Centurio is about to perform several year 2000 compliance tests\n\r"
                 "     on your computer's internal date system.\n\n\r"
                 "     The first part of the test involves setting the date to\n\r"
                 "     31 December 1999, at 23:59:59 and checking to see how the BIOS\n\r"
                 "     and the CMOS cope with the change to the year 2000. The computer\n\r"
                 "     will then be restarted to test how the BIOS responds to the new\n\r");
    dos::cprintf("     date.\n\n\n\r"
                 "          Press [Enter] to begin Centurio\n\n\r"
                 "          Press [Esc] to quit Centurio");
}

void Screen4() {
    StartMessage();
    dos::cprintf("     Centurio was unable to set the CMOS date correctly.\n\n\r"
                 "     This could be due to any of four reasons:\n\n\r"
                 "          1. This computer does not have CMOS RAM.\n\n\r"
                 "          2. The CMOS RAM is not located at the standard I/O base.\n\n\r"
                 "          3. The date is not stored at the standard address in CMOS\n\r"
                 "             RAM.\n\n\r"
                 "          4. The CMOS circuitry inside this computer is damaged.\n\n\r");
    dos::cprintf("     Centurio cannot continue\n\n\r"
                 "          Press [Enter] to Finish Centurio\n\n\r");
    WaitFor(KEY_ENTER, KEY_ENTER);
}

// ShowSummary comes here only when CMOSRol or BIOSFix is the sole kind of failure, so at least one
// product line is printed; with both set, both are.
void Screen5(Test_Results results) {
    StartMessage();
    dos::cprintf("     Centurio suggests that the following needs installing on this\n\r"
                 "     computer:\n\n\n\r");
    if (results.CMOSRol) dos::cprintf("          Horolog RealTime Software\n\r");
    if (results.BIOSFix) dos::cprintf("          Kalendix Boot Fix Software\n\r");
    dos::cprintf("\n\n     Press [Enter] to Finish Centurio\n\n\r");
    WaitFor(KEY_ENTER, KEY_ENTER);
}

// ShowSummary picks this screen over Screen5 as soon as BIOSAccept, BIOSLeap or CMOSLeap is set,
// even when CMOSRol or BIOSFix failed too.
void Screen6() {
    StartMessage();
    dos::cprintf("     This version of Centurio cannot fix your BIOS date problems.\n\n\n\r"
                 "          Press [Enter] to Finish Centurio\n\n\r");
    WaitFor(KEY_ENTER, KEY_ENTER);
}

// Only tells the user and waits: it neither reads the clock nor ends the program, which is left to
// the caller.
void Screen7() {
    StartMessage();
    dos::cprintf("     This computer is already running in the 21st century! To run Centurio\n\r"
                 "     you must change the date to some time the 20th century.\n\n\n\r"
                 "          Press [Enter] to Finish Centurio\n\n\r");
    WaitFor(KEY_ENTER, KEY_ENTER);
}
