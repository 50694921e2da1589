// SPDX-License-Identifier: MIT
// centurio-pc's exit statuses with what each means: one table for --help and
// the manual.
#pragma once

#include <span>
#include <string>

namespace machine::cli {

struct ExitStatus {
    const char* statuses;  // "0-31", "64", ...
    const char* meaning;
};

std::span<const ExitStatus> exit_statuses();

// The statuses as --help ends with them, the test's own bits spelled out.
std::string exit_status_help();

}  // namespace machine::cli
