// The JSON report of a whole run of the simulated PC.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/profiles.h"
#include "host/machine.h"
#include "host/outcome.h"

namespace machine {

struct ClockReading {
    std::string dos;
    std::string rtc;
    std::string true_time;
    double error_seconds = 0;  // DOS clock minus true time
};

ClockReading read_clocks(Machine& m);
// "12.345 s" of machine time.
std::string seconds_text(MachineTime t);
// Where a power cut came: its machine time and the file operations done.
std::string power_cut_text(const PowerCut& cut);

// What a run was asked for, whole: given back to centurio-pc as options, it
// makes the same run again (on a fresh disk, at virtual speed).
struct RunRequest {
    std::string machine;
    std::vector<std::pair<std::string, std::string>> settings;  // every key of the profile as in effect
    std::string start;                                          // YYYY-MM-DD HH:MM:SS.hh
    std::string speed;                                          // real or virtual
    std::string cpu;                                            // x86 or host
    std::optional<std::string> keys;
    std::vector<std::string> faults;
    std::optional<std::string> power_off;
    std::optional<std::string> off_for;
    // The keys were typed by a person at the terminal, each at its machine
    // time: a replay types them at those times, at virtual speed.
    bool typed_at_terminal = false;

    std::vector<std::string> options() const;
};

// The profile's settings as key and value, in the order --list-machines gives them.
std::vector<std::pair<std::string, std::string>> profile_settings(const Profile& p);
std::string start_text(TrueTime t);
// Bytes as the code points of the same number (Latin-1): any byte a program
// wrote stays valid JSON and can be told apart.
std::string latin1_text(const std::string& bytes);

struct RunResult;

// The report: what was asked, how it ended, what the screens showed, what
// touched the verdict, and the machine as the run left it.
std::string report_json(const RunResult& r);

}  // namespace machine
