// The centurio-pc command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hw/clock.h"
#include "run/request.h"

namespace machine::cli {

struct Parsed {
    RunRequest request;  // the options as given
    std::string error;   // set on a usage error, naming the bad option
};

// The command line read by the option table's rows.
Parsed parse_options(int argc, char* argv[]);
std::optional<TrueTime> parse_start(const std::string& text);
// after-op=N, before-op=N (N from 1) or at=SECONDS.
std::optional<PowerOff> parse_power_off(std::string_view text);
// SECONDS, or a number with s, m, h or d after it; up to 366 days.
std::optional<MachineTime> parse_duration(std::string_view text);
// The line after a usage error.
inline constexpr const char* kTryHelp = "Try 'centurio-pc --help' for more.";

}  // namespace machine::cli
