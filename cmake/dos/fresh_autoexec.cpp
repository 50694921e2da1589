// SPDX-License-Identifier: MIT
// Never linked: the build copies this one section out of the object as a
// fresh disk's boot file, so its block is the program's own lines. Around
// the block YEARSHFT moves a date past 1999 back for the test and, once the
// second part has put the block back, forward again.
#include "files/bootblock.h"

__attribute__((section(".fresh_autoexec"), used)) extern const char FreshAutoexec[] =
    "@YEARSHFT BEFORE\n" BOOT_START_MARKER BOOT_START_TEXT BOOT_END_MARKER "@YEARSHFT AFTER\n";
