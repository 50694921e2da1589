// SPDX-License-Identifier: MIT
// The machines centurio-pc knows whose test shows the rows a log line shows.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "pc/process.h"
#include "run/log_line.h"

namespace machine {

struct MachineRows {
    std::string name;
    std::string rows;  // the seven row letters its test leaves, as a log line has them
};

// Every machine of --list-machines, in its order, each run through the
// whole test once (the machine table's run, on the program linked in).
// Nullopt with *error when the runs cannot be made.
std::optional<std::vector<MachineRows>> machine_rows(ProgramImage program, std::chrono::system_clock::time_point now,
                                                     std::string* error);

// The machines whose rows match the line's wherever the line's PC judged a
// row (Pass, Fail or N/A): all seven for a test that completed.
std::vector<std::string> look_alikes(const LogLine& line, const std::vector<MachineRows>& machines);

}  // namespace machine
