// SPDX-License-Identifier: MIT
// The power-on self test: the time a boot takes, the text screen set up, and
// what this BIOS repairs in the clock chip.
#pragma once

#include "bios/bios.h"

namespace machine {

void bios_post(BiosMachine& m);

}  // namespace machine
