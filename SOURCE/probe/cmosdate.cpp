// SPDX-License-Identifier: MIT
#include "probe/cmosdate.h"

#include "platform/ports.h"
#include "probe/cmosregs.h"

CMOS_Date CMOS;
uint8_t PCType;
char BIOSRelDate[9];

namespace {

enum { BIOS_SEGMENT = 0xFFF0, MODEL_OFFSET = 0xFE, RELDATE_OFFSET = 0xF5, RELDATE_LENGTH = 8 };

// A BIOS dated this with the AT's model byte belongs to a machine that keeps
// the century where the PS/2 does.
const char PS2_RELDATE[] = "02/13/87";

uint8_t ReadCMOS(uint8_t reg) {
    dos::outportb(dos::CMOS_REQUEST_PORT, reg);
    return dos::inportb(dos::CMOS_VALUE_PORT);
}

// Day and month registers are taken as signed bytes, so 0x80 gives -80.
int8_t ReadSignedBCD(uint8_t reg) { return static_cast<int8_t>(Hex2Dec(static_cast<int8_t>(ReadCMOS(reg)))); }

int16_t ReadUnsignedBCD(uint8_t reg) { return Hex2Dec(ReadCMOS(reg)); }

int SameString(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

int16_t Found(int16_t century, char* holds, char* other) {
    *holds = 1;
    *other = 0;
    return century;
}

}  // namespace

int16_t Hex2Dec(int16_t hexno) {
    int16_t tens = static_cast<int16_t>(hexno / 16);
    return static_cast<int16_t>(tens * 10 + (hexno - tens * 16));
}

uint8_t CenturyRegister(int centat32) { return centat32 == 1 ? CENTURY_AT : CENTURY_PS2; }

CMOS_Date ReadChipDate(int centat32, char* truecell, char* falsecell) {
    if (centat32 == 1) return GetCMOSDate(20, truecell, falsecell, READ_DATE);
    return GetCMOSDate(20, falsecell, truecell, READ_DATE);
}

uint8_t GetPCType() {
    dos::movedata(BIOS_SEGMENT, MODEL_OFFSET, &PCType, 1);
    dos::movedata(BIOS_SEGMENT, RELDATE_OFFSET, BIOSRelDate, RELDATE_LENGTH);
    if (PCType == MODEL_AT && SameString(BIOSRelDate, PS2_RELDATE)) PCType = MODEL_PS2;
    return PCType;
}

CMOS_Date GetCMOSDate(int16_t ExpectedCentury, char* CentAt32, char* CentAt37, int16_t mode) {
    CMOS_Date result;
    result.day = ReadSignedBCD(DAY_REGISTER);
    result.month = ReadSignedBCD(MONTH_REGISTER);
    int16_t year = ReadUnsignedBCD(YEAR_REGISTER);
    int16_t century1 = ReadUnsignedBCD(CENTURY_AT);
    int16_t century2 = ReadUnsignedBCD(CENTURY_PS2);

    int16_t century = 0;
    if (mode != DETECT_CENTURY) {
        century = *CentAt32 == 1 ? century1 : century2;
    } else {
        uint8_t model = GetPCType();
        // The AT keeps the century at 0x32, every other model at 0x37: the
        // usual place is asked first, so it wins when both match.
        if (model == MODEL_AT) {
            if (century1 == ExpectedCentury)
                century = Found(century1, CentAt32, CentAt37);
            else if (century2 == ExpectedCentury)
                century = Found(century2, CentAt37, CentAt32);
        } else {
            if (century2 == ExpectedCentury)
                century = Found(century2, CentAt37, CentAt32);
            else if (century1 == ExpectedCentury)
                century = Found(century1, CentAt32, CentAt37);
        }
    }
    result.century = century;
    result.year = static_cast<int16_t>(century * 100 + year);
    return result;
}
