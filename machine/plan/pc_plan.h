// SPDX-License-Identifier: MIT
// The machine a run powers on: the profile it starts from, its --set
// settings applied once, and on a floppy of the user's whether the floppy's
// PC is switched on again or a new one starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kept/pc_state.h"
#include "profiles/profiles.h"

namespace machine {

// What the options ask of the machine.
struct AskedMachine {
    std::optional<std::string> machine;           // --machine
    std::vector<std::string> settings;            // --set, in the order given
    std::optional<std::filesystem::path> floppy;  // a floppy of the user's
    bool start_given = false;                     // --start
};

struct PcPlan {
    std::optional<PcState> resumed;  // the floppy's PC, switched on again
    Profile profile;                 // the PC's profile
    std::string notice;              // one line for the person; empty when nothing to say
};

// The base profile is the one --machine names, else the floppy's kept PC's,
// else the default; the settings go over it. The floppy's PC is switched on
// again unless --start is given, the profile differs from its or its state
// file cannot be used; a new PC says why. Nullopt with `error`, a usage error
// naming its option, for an unknown machine or setting.
std::optional<PcPlan> plan_pc(const AskedMachine& asked, std::string* error);

}  // namespace machine
