// Powering the PC on with a profile, and running its boots with a launcher
// that runs each program the boot file starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dos/command.h"
#include "host/machine.h"
#include "host/profiles.h"

namespace machine {

using Launcher = std::function<ProgramRun(Machine&, const std::vector<std::string>& args)>;

// Loads the profile and starts the machine at the true time `start`.
void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed);
// What happens at every boot before the boot file: the BIOS self test and
// its repairs, the century fix when installed, then DOS's date and time
// from the clock chip.
void post(Machine& m);
// Boots until the boot file ends without a restart (or max_boots is reached),
// the launcher running every program DOS loads.
Session run_boots(Machine& m, const Launcher& launch, int max_boots = 32);

}  // namespace machine
