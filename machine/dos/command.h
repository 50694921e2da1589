// The command interpreter that runs A:\AUTOEXEC.BAT at every boot, and the
// boots themselves: POST, DOS's clock from the chip, the boot file; a
// restart of the machine boots again.
#pragma once

#include <vector>

#include "dos/program.h"

namespace machine {

struct Session {
    std::vector<ProgramRun> runs;
    int boots = 0;
    bool boot_limit_reached = false;
};

// Runs the boot file once: @ECHO OFF, ECHO, REM and CENTRIO with its
// arguments; anything else is "Bad command or file name". Ends at the end of
// the file or when the machine halts.
void run_boot_file(DosMachine& m, Session& session);

// What every boot does before the boot file: POST, the century fix when it
// is installed, then DOS's date and time from the clock chip.
void boot_to_dos(DosMachine& m);

// Boots until the boot file ends without a restart (or max_boots is reached).
// Programs run through m.loader.
Session boot_until_done(DosMachine& m, int max_boots = 32);

}  // namespace machine
