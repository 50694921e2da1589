// SPDX-License-Identifier: MIT
// The kept PC's file on its floppy. It lives beside the DOS files under a
// host name that no 8.3 name maps to (it starts with a dot), so DOS can
// neither see, open nor make it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kept/pc_state.h"
#include "pc/machine.h"
#include "profiles/profiles.h"

namespace machine {

// What a floppy keeps of its PC: no file, a state, or a file that is none.
struct KeptFile {
    std::filesystem::path path;
    bool present = false;
    std::optional<PcState> state;
    std::string why;  // a present file that gives no state: why not
};

KeptFile read_kept_file(const std::filesystem::path& floppy);

// Replaces the floppy's state file whole (a temporary file renamed over it).
std::optional<std::string> save_pc_state(const std::filesystem::path& floppy, const PcState& s);

// The PC as it is at its power-off now, host time `host_now`; and that state saved.
PcState pc_state_of(Machine& m, const Profile& p, HostTime host_now);
std::optional<std::string> save_pc(Machine& m, const Profile& p, const std::filesystem::path& floppy,
                                   HostTime host_now);

}  // namespace machine
