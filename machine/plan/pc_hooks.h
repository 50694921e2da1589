// SPDX-License-Identifier: MIT
// A run on a floppy of the user's: its PC resumed after the power-on as the
// plan says, kept on the floppy at the power-off, and what to tell the
// person about it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "plan/pc_plan.h"

namespace machine {

// Host time passed since the state's power-off: none when the host's clock
// went back.
MachineTime time_away(const PcState& s, HostTime host_now);
// After power_on: the chip as kept, counted on through `away`.
void resume_pc(Machine& m, const PcState& s, MachineTime away);

// After power_on: the plan's PC resumed and noted on the machine for the
// report. At the power-off: the PC kept on the floppy. Then what to tell the
// person, one line each.
void note_pc(Machine& m, const PcPlan& plan, MachineTime away);
void keep_pc(Machine& m, const std::filesystem::path& floppy, const Profile& p);
std::vector<std::string> pc_lines(const PcRecord& pc, bool quiet);

}  // namespace machine
