// SPDX-License-Identifier: MIT
// The clock-chip probe: the date read straight from the CMOS clock, and the
// BIOS machine model that decides where the century is looked for first.
#ifndef CENTURIO_PROBE_CMOSDATE_H
#define CENTURIO_PROBE_CMOSDATE_H

#include <cstdint>

struct CMOS_Date {
    int16_t year;  // century * 100 + year; the two-digit year when century is 0
    int8_t day;
    int8_t month;
    int16_t century;  // 0 when detection found none
};

extern CMOS_Date CMOS;
// Filled afresh by every GetPCType; the ninth byte stays the terminator.
extern uint8_t PCType;
extern char BIOSRelDate[9];

enum { DETECT_CENTURY = 1, READ_DATE = 0 };

// DETECT_CENTURY: finds which of registers 0x32 and 0x37 holds
// ExpectedCentury, marking it 1 and the other 0 in the two cells (left
// alone when neither does). Any other mode: reads the century from 0x32 when
// *CentAt32 is exactly 1, else from 0x37, and writes no cell.
CMOS_Date GetCMOSDate(int16_t ExpectedCentury, char* CentAt32, char* CentAt37, int16_t mode);
// The register read mode takes the century from: 0x32 when centat32 (the
// first part's finding) is exactly 1, else 0x37.
uint8_t CenturyRegister(int centat32);
// The chip's date in read mode from that register, the true cell (holding
// 1) handed first when centat32 is 1, else the false cell (holding 0).
CMOS_Date ReadChipDate(int centat32, char* truecell, char* falsecell);
uint8_t GetPCType();
// Packed BCD to its value; nibbles above 9 are taken as they come.
int16_t Hex2Dec(int16_t hexno);

#endif
