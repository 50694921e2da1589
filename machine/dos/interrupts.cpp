// SPDX-License-Identifier: MIT
#include "dos/interrupts.h"

#include "bios/services.h"
#include "dos/int21.h"

namespace machine {

// Routes an interrupt vector to its BIOS or DOS service, passing on one register record between a
// begin and an end trace. An unlisted vector runs no service but is traced all the same.
void interrupt(DosMachine& m, std::uint8_t vector, Registers& r) {
    // With the power gone, no service runs.
    if (check_power(m)) return;
    trace(m, {TraceKind::service_begin, vector, 0, &r});
    switch (vector) {
    case 0x10:
        bios_int10(m, r);
        break;
    case 0x16:
        bios_int16(m, r);
        break;
    case 0x1A:
        bios_int1a(m, r);
        break;
    case 0x21:
        dos_int21(m, r);
        break;
    default:
        break;
    }
    trace(m, {TraceKind::service_end, vector, 0, &r});
    check_power(m);
}

}  // namespace machine
