#include "files/oldtime.h"

#include <cstdint>

#include "platform/dos.h"
// Only to give a short file's failure an error text, as a C library's
// caller would by setting errno.
#include "platform/errors.h"
#include "platform/raw.h"

enum { COUNT_SIZE = 4 };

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
    *count = static_cast<int32_t>(bits);
    return 0;
}

int32_t SecsPastMidnight(struct dos::time t) {
    return static_cast<int32_t>(t.ti_hour) * 3600 + static_cast<int32_t>(t.ti_min) * 60 + t.ti_sec;
}
