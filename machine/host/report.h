// The JSON report of a whole run of the simulated PC.
#pragma once

#include <filesystem>
#include <string>

#include "host/boot.h"
#include "host/machine.h"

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
std::string report_json(Machine& m, const std::string& profile, const Session& s, int exit_status);

}  // namespace machine
