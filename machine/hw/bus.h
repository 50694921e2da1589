// SPDX-License-Identifier: MIT
// The I/O bus: what answers an IN or OUT on each port.
//   0x70  clock chip index (bit 7 masks NMI and is not part of the index)
//   0x71  clock chip data
//   0x64  keyboard controller status; command 0xFE pulses the reset line
//         (unless the machine's controller ignores it)
// Every other port reads 0xFF (nothing drives the bus) and ignores writes.
#pragma once

#include <cstdint>

#include "hw/hardware.h"

namespace machine {

inline constexpr std::uint16_t kCmosIndexPort = 0x70;
inline constexpr std::uint16_t kCmosDataPort = 0x71;
inline constexpr std::uint16_t kKeyboardControllerPort = 0x64;
inline constexpr std::uint8_t kPulseResetCommand = 0xFE;

std::uint8_t io_in(Hardware& hw, std::uint16_t port);
void io_out(Hardware& hw, std::uint16_t port, std::uint8_t value);

}  // namespace machine
