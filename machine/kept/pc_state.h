// SPDX-License-Identifier: MIT
// The PC's battery-backed state kept on its floppy between runs, so that a
// PC switched off (or a run stopped) in the middle of a test is switched on
// again as the same machine: its clock chip counted on through the time the
// host was away, as a real chip does on its battery. This is the file's
// text; kept/state_file.h reads and writes it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hw/rtc.h"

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

std::string pc_state_text(const PcState& s);
// Nullopt, with `why` set, when the text is not a state this program wrote.
std::optional<PcState> parse_pc_state(const std::string& text, std::string* why);

}  // namespace machine
