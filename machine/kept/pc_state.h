// The PC's battery-backed state kept on its floppy between runs, so that a
// PC switched off (or a run stopped) in the middle of a test is switched on
// again as the same machine: its clock chip counted on through the time the
// host was away, as a real chip does on its battery.
//
// The file lives beside the DOS files under a host name that no 8.3 name
// maps to (it starts with a dot), so DOS can neither see, open nor make it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "profiles/profiles.h"

namespace machine {

inline constexpr int kPcStateVersion = 1;

using HostTime = std::chrono::sys_time<std::chrono::microseconds>;

struct PcState {
    std::string machine;                                        // the profile's name
    std::vector<std::pair<std::string, std::string>> settings;  // every key as in effect
    RtcKept chip{};
    // What the chip read minus the true time at the power-off, when it read a
    // valid date: for people reading the file, never used to restore.
    std::optional<double> chip_ahead_seconds;
    TrueTime true_at_off{};
    HostTime host_at_off{};
};

// The PC as it is at its power-off now, host time `host_now`.
PcState pc_state_of(Machine& m, const Profile& p, HostTime host_now);
std::string pc_state_text(const PcState& s);
// Nullopt, with `why` set, when the text is not a state this program wrote.
std::optional<PcState> parse_pc_state(const std::string& text, std::string* why);

// Replaces the floppy's state file whole (a temporary file renamed over it).
std::optional<std::string> save_pc_state(const std::filesystem::path& floppy, const PcState& s);

// What a run finds on its floppy and the PC it powers on.
struct PcPlan {
    std::optional<PcState> resumed;  // the floppy's PC, switched on again
    Profile profile;                 // the PC's profile
    std::string notice;              // one line for the person; empty when nothing to say
};

// The options' own `asked` profile when --machine named it; otherwise the
// floppy's PC with `settings` over its own. A new PC starts, and says why,
// when --start is given, the profile differs from the floppy's PC or its
// state file is damaged. Nullopt with `error` for a --set that does not apply.
std::optional<PcPlan> plan_pc(const std::filesystem::path& floppy, const Profile& asked, bool machine_given,
                              const std::vector<std::string>& settings, bool start_given, std::string* error);

// Host time passed since the state's power-off: none when the host's clock
// went back.
MachineTime time_away(const PcState& s, HostTime host_now);
// After power_on: the chip as kept, counted on through `away`.
void resume_pc(Machine& m, const PcState& s, MachineTime away);

// The hooks of a run on a floppy of the user's. After power_on: the plan's
// PC resumed and noted on the machine for the report. At the power-off: the
// PC kept on the floppy. Then what to tell the person, one line each.
void note_pc(Machine& m, const PcPlan& plan, MachineTime away);
void keep_pc(Machine& m, const std::filesystem::path& floppy, const Profile& p);
std::vector<std::string> pc_lines(const PcRecord& pc, bool quiet);

}  // namespace machine
