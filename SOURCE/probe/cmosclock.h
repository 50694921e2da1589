// SPDX-License-Identifier: MIT
// The clock chip read whole, date and time, and its century put back: what
// the test needs to leave the chip on the real time after its restore.
#ifndef CENTURIO_PROBE_CMOSCLOCK_H
#define CENTURIO_PROBE_CMOSCLOCK_H

#include <cstdint>

struct CMOS_Clock {
    int16_t century;
    int16_t year;  // within the century
    int8_t month;
    int8_t day;
    int8_t hour;
    int8_t minute;
    int8_t second;
};

// The date and time with the century from centuryreg (0x32 or 0x37), taken
// from two readings in a row that agree, so that no update of the chip
// between two registers tears them.
CMOS_Clock GetCMOSClock(uint8_t centuryreg);
// Returns once the chip has counted its next second (its seconds register
// moves), so that what is read next is what the chip keeps: an emulator's
// chip may show a time written as written until then. A chip that does not
// count, or none, ends the wait after a million readings (two seconds or
// more).
void WaitCMOSUpdate();
// Writes the century (packed BCD) into centuryreg with SET held, as the chip
// wants its clock bytes written, and interrupts off, so that no handler
// moves the register selection in between.
void PutCMOSCentury(uint8_t centuryreg, uint8_t century);

#endif
