// The marked block of A:\AUTOEXEC.BAT, which decides what the next boot runs,
// and the backup copy every rewrite of it starts from.
#ifndef CENTURIO_FILES_BOOTFILE_H
#define CENTURIO_FILES_BOOTFILE_H

#include "centrio.h"

// Text-mode copy; 0 when whole, 1 when it failed (already reported).
int CopyFile(const char* FromFile, const char* ToFile);
// Puts the block that runs the second part with the results byte; 0 or 1.
int ArmAuto(Test_Results results);
// Puts the starting block back; 0 or 1.
int ResetAuto();
// 1 when a block holds the continuing content: the next boot runs the
// second part.
int BlockArmed();

#endif
