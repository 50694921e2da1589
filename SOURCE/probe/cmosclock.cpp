// SPDX-License-Identifier: MIT
#include "probe/cmosclock.h"

#include "platform/ports.h"
#include "probe/cmosdate.h"
#include "probe/cmosregs.h"

namespace {

enum { SET_BIT = 0x80, CLOCK_BYTES = 7, READINGS = 4 };
// Each reading is two I/O cycles of a microsecond or more on any PC: this
// many outlast a second, the longest a counting chip takes.
const int32_t UPDATE_WAIT_READINGS = 1048576L;

uint8_t ReadRegister(uint8_t reg) {
    dos::outportb(dos::CMOS_REQUEST_PORT, reg);
    return dos::inportb(dos::CMOS_VALUE_PORT);
}

void WriteRegister(uint8_t reg, uint8_t value) {
    dos::outportb(dos::CMOS_REQUEST_PORT, reg);
    dos::outportb(dos::CMOS_VALUE_PORT, value);
}

void ReadBytes(uint8_t centuryreg, uint8_t* bytes) {
    static const uint8_t order[CLOCK_BYTES - 1] = {SECONDS_REGISTER, MINUTES_REGISTER, HOURS_REGISTER,
                                                   DAY_REGISTER,     MONTH_REGISTER,   YEAR_REGISTER};
    for (int i = 0; i < CLOCK_BYTES - 1; i++) bytes[i] = ReadRegister(order[i]);
    bytes[CLOCK_BYTES - 1] = ReadRegister(centuryreg);
}

// 0x59 gives 59. A byte of 0xFF decodes to 165, which turns into -91 here, so ChipAgrees rejects
// such a month or day.
int8_t Small(uint8_t bcd) { return static_cast<int8_t>(Hex2Dec(bcd)); }

}  // namespace

CMOS_Clock GetCMOSClock(uint8_t centuryreg) {
    uint8_t bytes[CLOCK_BYTES];
    uint8_t again[CLOCK_BYTES];
    ReadBytes(centuryreg, bytes);
    // A chip that never gives the same bytes twice (none fitted gives 0xFF
    // throughout, so agrees) is taken at its last reading.
    for (int tries = 1; tries < READINGS; tries++) {
        ReadBytes(centuryreg, again);
        int same = 1;
        for (int i = 0; i < CLOCK_BYTES; i++) {
            if (again[i] != bytes[i]) same = 0;
            // The newer reading is kept even when it differs, so each pass compares neighbours.
            bytes[i] = again[i];
        }
        if (same) break;
    }
    CMOS_Clock c;
    c.second = Small(bytes[0]);
    c.minute = Small(bytes[1]);
    c.hour = Small(bytes[2]);
    c.day = Small(bytes[3]);
    c.month = Small(bytes[4]);
    c.year = Hex2Dec(bytes[5]);
    c.century = Hex2Dec(bytes[6]);
    return c;
}

void WaitCMOSUpdate() {
    uint8_t second = ReadRegister(SECONDS_REGISTER);
    for (int32_t readings = 0; readings < UPDATE_WAIT_READINGS; readings++)
        if (ReadRegister(SECONDS_REGISTER) != second) return;
}

void PutCMOSCentury(uint8_t centuryreg, uint8_t century) {
    dos::disable();
    uint8_t statusb = ReadRegister(STATUS_B);
    WriteRegister(STATUS_B, static_cast<uint8_t>(statusb | SET_BIT));
    WriteRegister(centuryreg, century);
    // Clears SET and puts the other bits back as read: 0x02 becomes 0x82 for the write, then 0x02
    // again.
    WriteRegister(STATUS_B, static_cast<uint8_t>(statusb & ~SET_BIT));
    dos::enable();
}
