// SPDX-License-Identifier: MIT
// The one step from the options as given to a run, for single runs and the
// machine table's rows alike.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "run/run.h"

namespace machine {

// The machine and its settings, a floppy's kept PC, and what the options
// leave out (the start, the speed, the CPU, the table's keys), each decided
// here once. The run's request is the options made ready: what the report
// says and replays. The caller adds the host's side (the disk, the trace's
// file, the program). Nullopt with *error, a usage error naming its option,
// when the options make no run.
std::optional<RunSpec> checked_run(const RunRequest& given, std::chrono::system_clock::time_point now,
                                   std::string* error);

// The machine --machine names (the default without it) with the --set
// settings applied; nullopt with *error, a usage error, when either is unknown.
std::optional<Profile> requested_machine(const RunRequest& given, std::string* error);

// The true time now (UTC, to the hundredth of a second): a PC of today,
// whose date the floppy moves back for the test and forward again.
TrueTime default_start(std::chrono::system_clock::time_point host_now);

}  // namespace machine
