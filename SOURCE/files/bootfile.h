// SPDX-License-Identifier: MIT
// The marked block of A:\AUTOEXEC.BAT, which decides what the next boot runs,
// and the backup copy every rewrite of it starts from.
#ifndef CENTURIO_FILES_BOOTFILE_H
#define CENTURIO_FILES_BOOTFILE_H

#include "files/report.h"
#include "results.h"

// Each gives FILE_DONE, or FILE_FAILED once the failure is reported.
// Text-mode copy.
int CopyFile(const char* FromFile, const char* ToFile);
// Puts the block that runs the second part with the results byte.
int ArmAuto(Test_Results results);
// Puts the starting block back.
int ResetAuto();
// 1 when a block holds the continuing content: the next boot runs the
// second part.
int BlockArmed();

#endif
