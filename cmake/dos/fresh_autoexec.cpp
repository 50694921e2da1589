// Never linked: the build copies this one section out of the object as a
// fresh disk's boot file, so its block is the program's own lines.
#include "files/bootblock.h"

__attribute__((section(".fresh_autoexec"), used)) extern const char FreshAutoexec[] =
    BOOT_START_MARKER BOOT_START_TEXT BOOT_END_MARKER;
