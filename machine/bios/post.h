// The power-on self test: the time a boot takes, the text screen set up, and
// what this BIOS repairs in the clock chip.
#pragma once

#include "bios/bios.h"

namespace machine {

// A real boot takes a while; the machine clock runs on through it.
inline constexpr MachineTime kBootTime = std::chrono::seconds(6);

void bios_post(BiosMachine& m);

}  // namespace machine
