// SPDX-License-Identifier: MIT
// What the tests off the straight road share: boot files and saved times as
// the floppy holds them, and what a run's report says of the clock and output.
#pragma once

#include <cstdint>
#include <string>

#include "e2e/run_pc.h"
#include "pc/test_disk.h"

namespace robust {

// Enter at every prompt, more than a test with its restart asks for.
inline const char kKeys[] = "enter,enter,enter,enter,enter,enter,enter,enter";
// The block in its starting content, alone: the boot files of these tests
// are made around it.
inline const std::string kStarting = e2e::kBlockAlone;

// The block as the first part arms it with the results character '@'.
inline const std::string kArmed =
    "REM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Continuing Centurio...\r\nCENTRIO @\r\nREM ----- End of Centurio -----\r\n";

// A saved time's four bytes, least significant first.
inline std::string little_endian(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

inline double clock_error(const e2e::PcRun& pc) { return pc.report()["clock"]["error_seconds"]; }

// Standard output of every run of the program, one after the other.
inline std::string all_stdout(const e2e::PcRun& pc) {
    std::string out;
    for (const auto& run : pc.report()["runs"]) out += run["stdout"].get<std::string>();
    return out;
}

}  // namespace robust
