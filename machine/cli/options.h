// SPDX-License-Identifier: MIT
// The centurio-pc command line.
#pragma once

#include <string>

#include "cli/option_values.h"
#include "run/request.h"

namespace machine::cli {

struct Parsed {
    RunRequest request;  // the options as given
    std::string error;   // set on a usage error, naming the bad option
};

// The command line read by the option table's rows.
Parsed parse_options(int argc, char* argv[]);
// The line after a usage error.
inline constexpr const char* kTryHelp = "Try 'centurio-pc --help' for more.";

}  // namespace machine::cli
