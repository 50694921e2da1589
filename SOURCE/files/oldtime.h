// OLDTIME.DAT: the real time carried across the restart, as 4 bytes, a
// signed 32-bit count of seconds, least significant byte first.
#ifndef CENTURIO_FILES_OLDTIME_H
#define CENTURIO_FILES_OLDTIME_H

#include <cstdint>

#include "platform/dos.h"

// Replaces any file of that name with an empty one; a descriptor or -1.
int CreateOldTime(const char* timefile);
// Writes the count and closes; 0 when all 4 bytes were written and the file
// closed, -1 when the saved time may not be whole on the disk.
int WriteOldTime(int OldTime, int32_t count);
// 0 with the count read, -1 with the count unchanged when the file cannot be
// opened or holds fewer than 4 bytes.
int ReadOldTime(const char* timefile, int32_t* count);
// 0 to 86399; the hundredths are ignored.
int32_t SecsPastMidnight(struct dos::time t);

#endif
