// SPDX-License-Identifier: MIT
#include "files/testlog.h"

#include <cstdint>

#include "files/report.h"
#include "paths.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "results.h"
#include "screens/screens.h"

namespace {

// The release date (8 bytes), a byte, then the model byte.
enum { BIOS_SEGMENT = 0xFFF0, BIOS_BYTES_OFFSET = 0xF5, BIOS_BYTES = 10, RELDATE_LENGTH = 8, MODEL_AT = 9 };

const char LOG_NAME[] = "CENTURIO.LOG";

char* Put(char* at, const char* text) {
    while (*text != '\0') *at++ = *text++;
    return at;
}

// value in `width` decimal digits, with `fill` in front of the leading ones.
char* PutNumber(char* at, int32_t value, int width, char fill) {
    if (value < 0) value = 0;
    for (int i = width - 1; i >= 0; i--) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
        if (value == 0 && fill != '0') {
            for (int j = i - 1; j >= 0; j--) at[j] = fill;
            break;
        }
    }
    return at + width;
}

char* PutHex(char* at, uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    *at++ = digits[value >> 4];
    *at++ = digits[value & 15];
    return at;
}

// A ROM's bytes as text that keeps the line's fields apart.
char Shown(uint8_t c) { return c > ' ' && c < 127 ? static_cast<char>(c) : '?'; }

char LookLetter(int look) {
    switch (look) {
    case LOOK_PASS:
        return 'P';
    case LOOK_FAIL:
        return 'F';
    case LOOK_NA:
        return 'N';
    case LOOK_NOT_RETESTED:
        return 'R';
    default:
        return '-';
    }
}

}  // namespace

void BuildLogfile(const char* timefile, char* logfile) {
    int length = 0;
    while (timefile[length] != '\0') length++;
    // timefile is its directory and the 11 characters of OLDTIME.DAT.
    int directory = length >= 11 ? length - 11 : 0;
    if (directory + static_cast<int>(sizeof LOG_NAME) > PATH_SIZE) directory = 0;
    for (int i = 0; i < directory; i++) logfile[i] = timefile[i];
    for (int i = 0; i < static_cast<int>(sizeof LOG_NAME); i++) logfile[directory + i] = LOG_NAME[i];
}

int BuildLogLine(char* line, int32_t settime, uint8_t character, int status, const char* how) {
    static const int rows[] = {ROW_BIOS_ACCEPT, ROW_RTC_ROLLOVER, ROW_BIOS_ROLLOVER, ROW_BIOS_FIX,
                               ROW_BIOS_LEAP,   ROW_FORCE_LEAP,   ROW_RTC_LEAP};
    struct dos::date d;
    struct dos::time t;
    uint8_t bios[BIOS_BYTES];
    dos::unixtodos(settime, &d, &t);
    dos::movedata(BIOS_SEGMENT, BIOS_BYTES_OFFSET, bios, BIOS_BYTES);

    char* at = line;
    at = PutNumber(at, d.da_year, 4, '0');
    *at++ = '-';
    at = PutNumber(at, d.da_mon, 2, '0');
    *at++ = '-';
    at = PutNumber(at, d.da_day, 2, '0');
    *at++ = ' ';
    at = PutNumber(at, t.ti_hour, 2, '0');
    *at++ = ':';
    at = PutNumber(at, t.ti_min, 2, '0');
    *at++ = ':';
    at = PutNumber(at, t.ti_sec, 2, '0');
    at = Put(at, "  BIOS ");
    for (int i = 0; i < RELDATE_LENGTH; i++) *at++ = Shown(bios[i]);
    *at++ = ' ';
    at = PutHex(at, bios[MODEL_AT]);
    at = Put(at, "  century ");
    // The register the second part read the century from.
    at = Put(at, results.CentAt32 ? "32" : results.CentAt37 ? "37" : "--");
    at = Put(at, "  results ");
    at = PutHex(at, character);
    *at++ = ' ';
    *at++ = ' ';
    for (int i = 0; i < static_cast<int>(sizeof rows / sizeof rows[0]); i++) *at++ = LookLetter(ShownLook(rows[i]));
    at = Put(at, "  status ");
    at = PutNumber(at, status, 2, ' ');
    at = Put(at, "  ");
    // The ending is cut short before " resumed" or the line end is.
    static const char kResumed[] = " resumed";
    const int resumed = GridResumed();
    const char* end = line + LOG_LINE_SIZE - 3 - (resumed ? static_cast<int>(sizeof kResumed) - 1 : 0);
    while (*how != '\0' && at < end) *at++ = *how++;
    if (resumed) at = Put(at, kResumed);
    at = Put(at, "\r\n");
    *at = '\0';
    return static_cast<int>(at - line);
}

int AppendLog(const char* logfile, const char* line, int length, int report) {
    int Log = dos::open(logfile, dos::MODE_BINARY | dos::MODE_UPDATE | dos::MODE_CREATE);
    if (Log < 0) return report ? FileMsg(logfile) : FILE_FAILED;
    int32_t old = dos::filelength(Log);
    int failed = old < 0 || dos::lseek(Log, old) != old;
    // One write, so a line is on the disk whole or not at all: what a full
    // disk took of it is cut off again.
    if (!failed && dos::write(Log, line, static_cast<unsigned>(length)) != length) {
        failed = 1;
        dos::chsize(Log, old);
    }
    if (dos::close(Log) != 0) failed = 1;
    if (!failed) return FILE_DONE;
    // A log this run made and could not fill is no record.
    if (old == 0) dos::remove(logfile);
    return report ? FileMsg(logfile) : FILE_FAILED;
}

int LogTest(const char* timefile, int32_t settime, uint8_t character, int status, const char* how) {
    char logfile[PATH_SIZE];
    char line[LOG_LINE_SIZE];
    BuildLogfile(timefile, logfile);
    int length = BuildLogLine(line, settime, character, status, how);
    return AppendLog(logfile, line, length, status < STATUS_REFUSED);
}
