// SPDX-License-Identifier: MIT
// The JSON report of a whole run of the simulated PC.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/run.h"

namespace machine {

// Bytes as the code points of the same number (Latin-1): any byte a program
// wrote stays valid JSON and can be told apart.
std::string latin1_text(const std::string& bytes);

// The report: what was asked, how it ended, what the screens showed, what
// touched the verdict, and the machine as the run left it.
std::string report_json(const RunResult& r);

}  // namespace machine
