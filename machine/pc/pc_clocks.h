// The PC's own clocks as a person watching the test reads them.
#pragma once

#include <string>

#include "pc/machine.h"

namespace machine {

// "DOS 1999-12-31 23:59:59", then "   RTC 2000-01-01 00:00:01" when the
// chip stands a second or more from DOS (or on a date it cannot hold). Reads
// copies: watching the clocks changes nothing the program sees.
std::string pc_clocks_text(const Machine& m);

}  // namespace machine
