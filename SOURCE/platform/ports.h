// SPDX-License-Identifier: MIT
// The two hardware operations of the clock-chip probe.
#ifndef CENTURIO_PLATFORM_PORTS_H
#define CENTURIO_PLATFORM_PORTS_H

#include <cstdint>

namespace dos {

enum { CMOS_REQUEST_PORT = 0x70, CMOS_VALUE_PORT = 0x71 };

void outportb(uint16_t port, uint8_t value);
uint8_t inportb(uint16_t port);
// Interrupts off and on again, around a register selected on one port and
// written on the other, which a handler between the two could select away.
void disable();
void enable();
// Copies count bytes from real-mode address segment:offset.
void movedata(uint16_t segment, uint16_t offset, void* destination, unsigned count);

}  // namespace dos

#endif
