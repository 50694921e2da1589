// SPDX-License-Identifier: MIT
// The clocks of a run as it ends, as text beside the true time.
#pragma once

#include <string>

#include "pc/machine.h"

namespace machine {

struct ClockReading {
    std::string dos;
    std::string rtc;
    std::string true_time;
    double error_seconds = 0;  // DOS clock minus true time
};

ClockReading read_clocks(Machine& m);

}  // namespace machine
