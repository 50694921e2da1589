// SPDX-License-Identifier: MIT
#include "dos/century_fix.h"

#include "dos/dos_machine.h"
#include "hw/bus.h"

namespace machine {
namespace {

std::uint8_t read_cmos(DosMachine& m, std::uint8_t reg) {
    io_out(m, kCmosIndexPort, reg);
    return io_in(m, kCmosDataPort);
}

void write_cmos(DosMachine& m, std::uint8_t reg, std::uint8_t value) {
    io_out(m, kCmosIndexPort, reg);
    io_out(m, kCmosDataPort, value);
}

}  // namespace

void run_century_fix(DosMachine& m) {
    // Read only outside an update, so year and century belong together. A
    // missing chip reads UIP set for ever: give up after well over an update's length.
    constexpr int kUipTries = 2000;
    int tries = 0;
    while ((read_cmos(m, cmos::kStatusA) & cmos::kUip) && ++tries < kUipTries) {}
    if (tries == kUipTries) return;
    std::uint8_t century = read_cmos(m, m.bios.config.century_register);
    std::uint8_t year = read_cmos(m, cmos::kYear);
    bool bcd_year = (year >> 4) <= 9 && (year & 0x0F) <= 9;
    if (century == 0x19 && bcd_year && year < 0x80) write_cmos(m, m.bios.config.century_register, 0x20);
}

}  // namespace machine
