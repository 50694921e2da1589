// SPDX-License-Identifier: MIT
#include <thread>

#include "hw/clock.h"

namespace machine {

// Blocks the calling thread for the machine clock's rests at real speed.
void rest_between_polls() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

void rest_for(MachineTime by) { std::this_thread::sleep_for(by); }

}  // namespace machine
