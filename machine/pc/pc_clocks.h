// SPDX-License-Identifier: MIT
// The PC's own clocks as a person watching the test reads them.
#pragma once

#include <string>

#include "pc/machine.h"

namespace machine {

// "DOS 1999-12-31 23:59:59", and "RTC 2000-01-01 00:00:01" when the chip
// stands a second or more from DOS (or on a date it cannot hold; empty
// otherwise). Reads copies: watching the clocks changes nothing the program
// sees.
struct PcClocksText {
    std::string dos;
    std::string rtc;
};
PcClocksText pc_clocks(const Machine& m);

}  // namespace machine
