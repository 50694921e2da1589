// SPDX-License-Identifier: MIT
// The clock chip's registers, named here once for the whole program, and
// the BIOS model byte that says where the century is kept.
#ifndef CENTURIO_PROBE_CMOSREGS_H
#define CENTURIO_PROBE_CMOSREGS_H

enum {
    SECONDS_REGISTER = 0x00,
    MINUTES_REGISTER = 0x02,
    HOURS_REGISTER = 0x04,
    WEEKDAY_REGISTER = 0x06,
    DAY_REGISTER = 0x07,
    MONTH_REGISTER = 0x08,
    YEAR_REGISTER = 0x09,
    STATUS_A = 0x0A,
    STATUS_B = 0x0B,
    STATUS_D = 0x0D,
    // The AT's century register, and the one the PS/2 and most others use.
    CENTURY_AT = 0x32,
    CENTURY_PS2 = 0x37,
};

// The BIOS model byte of an AT, and of a PS/2.
enum { MODEL_AT = 0xFC, MODEL_PS2 = 0xF8 };

#endif
