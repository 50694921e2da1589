// SPDX-License-Identifier: MIT
// A back end for fuzzing the program's file code without a PC: files live
// in memory, the console and the clock chip are stand-ins, the DOS clock
// stands still at a date the harness picks.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace fuzzing {

// The disk, by upper-case DOS name (drive and backslash dropped).
std::map<std::string, std::string>& disk();
// Empties the disk, closes every handle and sets the DOS clock.
void reset_platform(int year, int month, int day);
// The date stime last set, when it set one.
struct SetDate {
    int year, month, day, hour, minute, second;
};
std::optional<SetDate> last_set();

}  // namespace fuzzing
