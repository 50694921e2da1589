// SPDX-License-Identifier: MIT
// The DOS clock and the clock chip: DOS sets the chip whenever its own date
// or time is set, and takes both from the chip at boot, through the BIOS.
#pragma once

#include "dos/dos_clock.h"
#include "dos/dos_machine.h"

namespace machine {

// Both refuse an impossible value (false) and, like DOS, also set the clock
// chip through the BIOS (INT 1Ah 05h and 03h); a DOS that does not set its
// time answers success to a possible one and touches nothing.
bool dos_set_date(DosMachine& m, DosDate date);
bool dos_set_time(DosMachine& m, DosTime time);
// At boot DOS takes its date and time from the clock chip through the BIOS
// (INT 1Ah 04h and 02h); 1980-01-04 when the chip's date is not one DOS takes.
void dos_boot_clock(DosMachine& m);

}  // namespace machine
