// SPDX-License-Identifier: MIT
// The boot-time century fix the test's advice recommends, installed on the
// PC: a small program that runs at every boot before DOS reads its date from
// the clock chip. It reaches the chip through the ports as a driver would,
// and when the century byte says 19 while the two-digit year is below 80,
// it writes 20 there; DOS then starts from the repaired chip.
#pragma once

namespace machine {

struct DosMachine;

void run_century_fix(DosMachine& m);

}  // namespace machine
