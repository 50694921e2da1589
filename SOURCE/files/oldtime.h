// SPDX-License-Identifier: MIT
// OLDTIME.DAT: the real time carried across the restart, as 4 bytes, a
// signed 32-bit count of seconds, least significant byte first.
#ifndef CENTURIO_FILES_OLDTIME_H
#define CENTURIO_FILES_OLDTIME_H

#include <cstdint>

#include "probe/cmosclock.h"

// Replaces any file of that name with an empty one; a descriptor or -1.
int CreateOldTime(const char* timefile);
// Writes the count and closes; 0 when all 4 bytes were written and the file
// closed, -1 when the saved time may not be whole on the disk.
int WriteOldTime(int OldTime, int32_t count);
// Both at once, into a new file; 0, or -1 when it may not be whole.
int StoreOldTime(const char* timefile, int32_t count);
// 0 with the count read, -1 with the count unchanged when the file cannot be
// opened, holds fewer than 4 bytes, or a count that is no date from 1980 to
// 2037 (the count cannot carry a date past 2038 forward).
int ReadOldTime(const char* timefile, int32_t* count);
// The clock chip's reading after the first part's rollover, kept after the
// count so that a file without it reads as before: written (keep) or read;
// 0, or -1 when it may not be whole, or the file holds none.
int ChipReading(const char* timefile, CMOS_Clock* reading, int keep);
// The file beside OLDTIME.DAT that holds the real time at the leap-year
// test's set: the same path ending in .FEB.
void BuildLeapfile(const char* timefile, char* leapfile);
// Which file holds the real time at the clock's last set to 23:59:59.90:
// the leap-year test's own only when it is whole and the clock stands on 28
// February 2000 23:59:59 or later (that test writes it before its set);
// otherwise the first part's. A second part started days after the restart
// still runs from the first part's.
const char* SavedTimeFile(const char* timefile, const char* leapfile);

#endif
