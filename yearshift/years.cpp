// SPDX-License-Identifier: MIT
#include "yearshift/years.h"

enum { FIRST_DOS_YEAR = 1980, LAST_SHIFTED_YEAR = 1999, LAST_SHIFTABLE_YEAR = 2099, MOST_YEARS = 120 };
// Where the numbers stand in the line; nine digits hold any floppy's length.
enum { YEARS_AT = 9, YEARS_DIGITS = 3, LOG_AT = 17, LOG_DIGITS = 9 };

static const char HEAD[] = "YEARSHFT ";
static const char LOG[] = " LOG ";
static const char CHECK[] = " CHECK ";
static const char HEX[] = "0123456789ABCDEF";

int ShiftYears(int year) {
    if (year <= LAST_SHIFTED_YEAR || year > LAST_SHIFTABLE_YEAR) return 0;
    int behind = year - LAST_SHIFTED_YEAR;
    int years = (behind + 27) / 28 * 28;
    // 2000-2007 and 2028-2035 have no 28-year twin DOS can hold (2030's is 1974).
    if (year - years < FIRST_DOS_YEAR) years = (behind + 3) / 4 * 4;
    return years;
}

// Fletcher's sum: a changed, lost or swapped character changes it.
static uint16_t Check(const char* bytes, int length) {
    uint16_t a = 0;
    uint16_t b = 0;
    for (int i = 0; i < length; i++) {
        a = static_cast<uint16_t>((a + static_cast<uint8_t>(bytes[i])) % 255);
        b = static_cast<uint16_t>((b + a) % 255);
    }
    return static_cast<uint16_t>(b << 8 | a);
}

static int Put(char* line, int at, const char* text) {
    while (*text != '\0') line[at++] = *text++;
    return at;
}

static int PutDecimal(char* line, int at, int32_t value, int digits) {
    for (int i = digits - 1; i >= 0; i--) {
        line[at + i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + digits;
}

int BuildShiftLine(char* line, const Year_Shift& shift) {
    int at = Put(line, 0, HEAD);
    at = PutDecimal(line, at, shift.years, YEARS_DIGITS);
    at = Put(line, at, LOG);
    at = PutDecimal(line, at, shift.logat, LOG_DIGITS);
    uint16_t check = Check(line, at);
    at = Put(line, at, CHECK);
    for (int shiftby = 12; shiftby >= 0; shiftby -= 4) line[at++] = HEX[check >> shiftby & 15];
    line[at++] = '\r';
    line[at++] = '\n';
    return at;
}

static int Same(const char* bytes, int at, const char* text) {
    for (int i = 0; text[i] != '\0'; i++)
        if (bytes[at + i] != text[i]) return 0;
    return 1;
}

// -1 when any of the characters is not a digit.
static int32_t Decimal(const char* bytes, int at, int digits) {
    int32_t value = 0;
    for (int i = 0; i < digits; i++) {
        char c = bytes[at + i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

int ParseShiftLine(const char* bytes, int length, Year_Shift* shift) {
    if (length != SHIFT_LINE_SIZE || !Same(bytes, 0, HEAD)) return -1;
    int32_t years = Decimal(bytes, YEARS_AT, YEARS_DIGITS);
    int32_t logat = Decimal(bytes, LOG_AT, LOG_DIGITS);
    if (years < 4 || years > MOST_YEARS || years % 4 != 0 || logat < 0) return -1;
    // The line such a record makes, compared whole: the same bytes or none.
    Year_Shift probe = {static_cast<int16_t>(years), logat};
    char line[SHIFT_LINE_SIZE];
    BuildShiftLine(line, probe);
    for (int i = 0; i < SHIFT_LINE_SIZE; i++)
        if (bytes[i] != line[i]) return -1;
    *shift = probe;
    return 0;
}
