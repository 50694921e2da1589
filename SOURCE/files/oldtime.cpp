// SPDX-License-Identifier: MIT
#include "files/oldtime.h"

#include <cstdint>

#include "platform/dos.h"
// Only to give a short file's failure an error text, as a C library's
// caller would by setting errno.
#include "platform/errors.h"
#include "platform/raw.h"

enum { COUNT_SIZE = 4 };

// 1 January 1980 and 31 December 2037 23:59:59: dates DOS holds, and room
// above for the carries (at most two days' seconds and three more).
const int32_t FIRST_COUNT = 315532800;
const int32_t LAST_COUNT = 2145916799;
// 28 February 2000 23:59:59: the leap-year test's set, and any time after.
const int32_t LEAP_SET = 951782399;

int CreateOldTime(const char* timefile) {
    dos::remove(timefile);
    return dos::creat(timefile, dos::MODE_BINARY);
}

int WriteOldTime(int OldTime, int32_t count) {
    uint32_t bits = static_cast<uint32_t>(count);
    uint8_t bytes[COUNT_SIZE];
    for (int i = 0; i < COUNT_SIZE; i++) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    int written = dos::write(OldTime, bytes, COUNT_SIZE);
    int closed = dos::close(OldTime);
    return written == COUNT_SIZE && closed == 0 ? 0 : -1;
}

int ReadOldTime(const char* timefile, int32_t* count) {
    int OldTime = dos::open(timefile, dos::MODE_BINARY);
    if (OldTime < 0) return -1;
    uint8_t bytes[COUNT_SIZE];
    int got = 0;
    int n = 1;
    while (got < COUNT_SIZE && n > 0) {
        n = dos::read(OldTime, bytes + got, COUNT_SIZE - got);
        if (n > 0) got += n;
    }
    dos::close(OldTime);
    if (n < 0) return -1;
    // A cut-off file holds no saved time: using part of one would set the
    // clock to a wrong date.
    if (got < COUNT_SIZE) return dos::fail(dos::ERR_IO);
    uint32_t bits = 0;
    for (int i = COUNT_SIZE - 1; i >= 0; i--) bits = bits << 8 | bytes[i];
    int32_t value = static_cast<int32_t>(bits);
    // No real time the test could have saved: carried forward it would
    // overflow, or set a date DOS cannot hold.
    if (value < FIRST_COUNT || value > LAST_COUNT) return dos::fail(dos::ERR_BADDATA);
    *count = value;
    return 0;
}

int ChipReading(const char* timefile, CMOS_Clock* reading, int keep) {
    int OldTime = dos::open(timefile, dos::MODE_BINARY | (keep ? dos::MODE_UPDATE : 0));
    if (OldTime < 0) return -1;
    int done = -1;
    if (dos::lseek(OldTime, COUNT_SIZE) == COUNT_SIZE)
        done = keep ? dos::write(OldTime, reading, sizeof *reading) : dos::read(OldTime, reading, sizeof *reading);
    int closed = dos::close(OldTime);
    return done == static_cast<int>(sizeof *reading) && closed == 0 ? 0 : -1;
}

int StoreOldTime(const char* timefile, int32_t count) {
    int OldTime = CreateOldTime(timefile);
    if (OldTime < 0) return -1;
    return WriteOldTime(OldTime, count);
}

void BuildLeapfile(const char* timefile, char* leapfile) {
    int length = 0;
    while (timefile[length] != '\0') {
        leapfile[length] = timefile[length];
        length++;
    }
    leapfile[length] = '\0';
    // timefile always ends in OLDTIME.DAT.
    if (length >= 3) {
        leapfile[length - 3] = 'F';
        leapfile[length - 2] = 'E';
        leapfile[length - 1] = 'B';
    }
}

const char* SavedTimeFile(const char* timefile, const char* leapfile) {
    int32_t count = 0;
    if (dos::time(nullptr) >= LEAP_SET && ReadOldTime(leapfile, &count) == 0) return leapfile;
    return timefile;
}
