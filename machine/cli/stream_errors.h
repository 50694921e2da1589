// SPDX-License-Identifier: MIT
// Output lost on a full disk or a closed pipe is a failure to say, not a
// success: standard output and error are checked once everything is written.
#pragma once

#include <optional>
#include <string>

namespace machine::cli {

// Holds what goes to standard output, when that is no terminal, until the
// end: a write that fails there still has its reason when it is checked.
void hold_standard_output();

// Flushes standard output and error; why either could not be written, or nullopt.
std::optional<std::string> standard_stream_error();

}  // namespace machine::cli
