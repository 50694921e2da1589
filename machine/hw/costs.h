// SPDX-License-Identifier: MIT
// What the program's dealings with the PC cost in machine time, in one
// place: the built-in program and the emulated CPU pay the same.
#pragma once

#include <chrono>

#include "hw/clock.h"

namespace machine {

// An ISA I/O cycle, with the instruction around it.
inline constexpr MachineTime kPortAccessCost{1};
// Entering and leaving a BIOS or DOS service that does not wait.
inline constexpr MachineTime kServiceCallCost{0};
// A clock read or a key poll is one step of a waiting loop: a quantum of
// virtual time (Clock::quantum), or a short rest at real speed; see poll().

}  // namespace machine
