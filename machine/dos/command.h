// SPDX-License-Identifier: MIT
// The command interpreter that runs A:\AUTOEXEC.BAT at every boot, and the
// boots themselves: POST, DOS's clock from the chip, the boot file; a
// restart of the machine boots again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dos/program.h"

namespace machine {

// A cut of the power switch: when, and how far the program's file
// operations had got (their count, the last one's kind, the bytes written).
struct PowerCut {
    MachineTime at{0};
    int operations = 0;
    std::optional<FileOp> last_op{};
    std::int64_t written = 0;
};

struct Session {
    // CENTRIO's runs: the test. A crash of any program is kept here too.
    std::vector<ProgramRun> runs;
    // The floppy's other programs the boot file started (YEARSHFT).
    std::vector<ProgramRun> other_runs;
    int boots = 0;
    bool boot_limit_reached = false;
    std::vector<PowerCut> power_cuts;
    // The last program the boot file named that DOS would not load (nothing
    // of it ran), with DOS's error code.
    struct NotLoaded {
        std::string program;
        std::uint16_t error = 0;
    };
    std::optional<NotLoaded> not_loaded;
};

// Runs the boot file once: @ECHO OFF, ECHO, REM and the floppy's programs
// (NAME.COM or NAME.EXE on A:) with their arguments; anything else is "Bad
// command or file name". Ends at the end of the file or when the machine
// halts.
void run_boot_file(DosMachine& m, Session& session);

// What every boot does before the boot file: POST, the century fix when it
// is installed, then DOS's date and time from the clock chip.
void boot_to_dos(DosMachine& m);

// Boots until the boot file ends without a restart (or max_boots is reached).
// Programs run through m.loader. A cut of the power switch (hw.power) is
// followed by the power coming back: the floppy stays as written, the chip
// as its battery kept it, and the PC boots on with the rest of the keys.
Session boot_until_done(DosMachine& m, int max_boots = 32);
// The same into a session the caller holds, so that what ran before a stop
// from outside (Ctrl-C) is still known.
void boot_until_done(DosMachine& m, Session& session, int max_boots = 32);

}  // namespace machine
