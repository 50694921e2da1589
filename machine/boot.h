// Power-on, POST and the command interpreter that runs A:\AUTOEXEC.BAT.
// The program itself is started through a launcher, so each run is a fresh
// process sharing this machine's state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "machine.h"
#include "profiles.h"

namespace machine {

enum class RunEnd { exited, restart, keys_exhausted, crashed };

struct ProgramRun {
    std::string command_line;
    RunEnd end = RunEnd::exited;
    int exit_status = 0;
    std::string out;
    std::string err;
};

using Launcher = std::function<ProgramRun(Machine&, const std::vector<std::string>& args)>;

struct Session {
    std::vector<ProgramRun> runs;
    int boots = 0;
    bool boot_limit_reached = false;
};

// Loads the profile and starts the machine at the true time `start`.
void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed);
// What the BIOS does at every boot: its repairs, then the DOS date and time
// from the clock chip (1980-01-04 when the chip's date is not one DOS takes).
void post(Machine& m, const Profile& p);
// Boots until the boot file ends without a restart (or max_boots is reached).
Session run_boots(Machine& m, const Profile& p, const Launcher& launch, int max_boots = 32);

// The BIOS teletype: text at the cursor, keeping each cell's attribute.
void tty_write(Video& v, std::string_view text);

}  // namespace machine
