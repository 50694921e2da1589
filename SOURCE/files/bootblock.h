// SPDX-License-Identifier: MIT
// The lines of the boot file's marked block. The DOS build writes a fresh
// disk's boot file from them too, so the two can never drift apart.
#ifndef CENTURIO_FILES_BOOTBLOCK_H
#define CENTURIO_FILES_BOOTBLOCK_H

#define BOOT_START_MARKER "REM ----- Start of Centurio -----\n"
#define BOOT_END_MARKER "REM ----- End of Centurio -----\n"

// Both contents are 48 characters, so swapping one for the other leaves every
// later line where the command interpreter expects it. The continuing one
// ends in the results byte and a line feed.
#define BOOT_CONTINUE_TEXT "@ECHO OFF\nECHO Continuing Centurio...\nCENTRIO "
#define BOOT_START_TEXT "@ECHO OFF\nECHO Starting Centurio...  \nCENTRIO  \n"

#endif
