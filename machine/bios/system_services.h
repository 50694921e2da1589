// SPDX-License-Identifier: MIT
// INT 15h, the AT's system services, as far as a DOS booted from floppy and
// its programs ask them: the configuration table (C0h), the extended memory
// size (88h), the wait (86h), and the hooks a BIOS calls for others to take
// (4Fh keyboard intercept, 85h SysReq, 90h/91h device busy and done), which
// this BIOS answers as their defaults do. Anything else: the carry and 86h.
#pragma once

#include "bios/bios.h"
#include "hw/registers.h"

namespace machine {

// Where the configuration table sits in the ROM.
inline constexpr std::uint16_t kConfigurationSegment = 0xF000;
inline constexpr std::uint16_t kConfigurationOffset = 0xE900;

// Writes the configuration table into the ROM: the model and BIOS bytes and
// what the board has (a second interrupt controller, the clock chip when one
// is fitted).
void bios_install_configuration_table(BiosMachine& m);

void bios_int15(BiosMachine& m, Registers& r);

}  // namespace machine
