// SPDX-License-Identifier: MIT
// The test's results: the record both parts fill, and the one byte that
// carries it across the restart in the boot file.
#ifndef CENTURIO_RESULTS_H
#define CENTURIO_RESULTS_H

#include <cstdint>

// One byte of flags. For the five tests 1 means the test failed; the two
// century flags say which CMOS register holds the century.
struct Test_Results {
    uint8_t CMOSRol : 1;
    uint8_t BIOSAccept : 1;
    uint8_t BIOSFix : 1;
    uint8_t BIOSLeap : 1;
    uint8_t CMOSLeap : 1;
    // BIOSFix as the second part found it before its first set of the
    // clock: once it has set it, the chip shows the test's date, not the
    // BIOS's, so a second part started again after a power cut takes the
    // verdict from here.
    uint8_t FixKept : 1;
    uint8_t CentAt32 : 1;
    uint8_t CentAt37 : 1;
};

extern Test_Results results;

// The results byte, as the boot file carries it.
uint8_t ResultsByte(Test_Results r);
// Its inverse: every flag, as the byte holds it.
Test_Results ResultsFromByte(uint8_t character);
// The program's exit status for a test that completed: the five test flags,
// without the century flags.
int ExitStatus(Test_Results r);
// Its status for a test that did not, outside the flags' 0 to 31 so that no
// script takes it for a pass.
enum { STATUS_REFUSED = 80, STATUS_QUIT = 81, STATUS_STOPPED = 82, STATUS_RESTART_FAILED = 83 };
// What the second part takes from its results character: the first part's
// two tests, the century flags, and BIOSFix when it was kept; the other
// flags are left as they are.
void DecodeResults(uint8_t character);

#endif
