// SPDX-License-Identifier: MIT
// Every interrupt service of the PC by vector: BIOS video (10h), keyboard
// (16h) and clock (1Ah), and DOS (21h). Other vectors return at once.
#pragma once

#include <cstdint>

#include "dos/dos_machine.h"
#include "hw/registers.h"

namespace machine {

void interrupt(DosMachine& m, std::uint8_t vector, Registers& r);

}  // namespace machine
