// SPDX-License-Identifier: MIT
#include "results.h"

#include <cstdint>

Test_Results results;

uint8_t ResultsByte(Test_Results r) {
    return static_cast<uint8_t>(r.CMOSRol | r.BIOSAccept << 1 | r.BIOSFix << 2 | r.BIOSLeap << 3 | r.CMOSLeap << 4 |
                                r.FixKept << 5 | r.CentAt32 << 6 | r.CentAt37 << 7);
}

Test_Results ResultsFromByte(uint8_t character) {
    Test_Results r = {};
    r.CMOSRol = character & 1;
    r.BIOSAccept = (character >> 1) & 1;
    r.BIOSFix = (character >> 2) & 1;
    r.BIOSLeap = (character >> 3) & 1;
    r.CMOSLeap = (character >> 4) & 1;
    r.FixKept = (character >> 5) & 1;
    r.CentAt32 = (character >> 6) & 1;
    r.CentAt37 = (character >> 7) & 1;
    return r;
}

// 0x1F keeps bits 0 to 4: with CMOSRol and BIOSFix set the status is 1 + 4 = 5, whichever century
// flag is set.
int ExitStatus(Test_Results r) { return ResultsByte(r) & 0x1F; }

// A kept BIOSFix comes with BIOSLeap and CMOSLeap clear: a character with
// either set is no test's (one typed by hand, say) and brings only the
// first part's flags. The leap-year tests are the second part's own to run.
enum { KEPT_BITS = 0x38, KEPT_MARK = 0x20 };

void DecodeResults(uint8_t character) {
    Test_Results carried = ResultsFromByte(character);
    results.CMOSRol = carried.CMOSRol;
    results.BIOSAccept = carried.BIOSAccept;
    results.CentAt32 = carried.CentAt32;
    results.CentAt37 = carried.CentAt37;
    if ((character & KEPT_BITS) == KEPT_MARK) {
        results.FixKept = 1;
        results.BIOSFix = carried.BIOSFix;
    }
}
