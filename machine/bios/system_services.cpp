// SPDX-License-Identifier: MIT
#include "bios/system_services.h"

#include <array>

namespace machine {
namespace {

constexpr std::uint8_t kUnsupported = 0x86;
// Feature byte 1: a clock chip, a second 8259 (INT 09h does not call 4Fh).
constexpr std::uint8_t kHasClockChip = 0x20;
constexpr std::uint8_t kHasSecondPic = 0x40;

void ok(Registers& r) {
    r.set_ah(0);
    r.carry = false;
}

}  // namespace

void bios_install_configuration_table(BiosMachine& m) {
    const std::uint8_t features = kHasSecondPic | (m.rtc.config.kind != ChipKind::none ? kHasClockChip : 0);
    // Its length (the bytes after the word), model, submodel, BIOS revision, five feature bytes.
    const std::array<std::uint8_t, 10> table{8, 0, m.bios.config.model, 0, 1, features, 0, 0, 0, 0};
    std::uint32_t at = linear(kConfigurationSegment, kConfigurationOffset) - kRomBase;
    for (std::size_t i = 0; i < table.size(); ++i) m.memory.rom[at + i] = table[i];
}

void bios_int15(BiosMachine& m, Registers& r) {
    switch (r.ah()) {
    case 0x4F:  // the keyboard intercept: the key goes on as it is
        r.carry = true;
        return;
    case 0x85:  // SysReq pressed or let go: nobody takes it
    case 0x90:  // device busy: nothing else to run meanwhile
    case 0x91:  // interrupt complete
        ok(r);
        return;
    case 0x86: {  // wait CX:DX microseconds
        wait_for(m.clock, MachineTime(std::uint32_t{r.cx} << 16 | r.dx));
        ok(r);
        return;
    }
    case 0x88:  // no memory above 1 MiB: the board has the first megabyte only
        r.ax = 0;
        r.carry = false;
        return;
    case 0xC0:
        r.es = kConfigurationSegment;
        r.bx = kConfigurationOffset;
        ok(r);
        return;
    default:
        r.set_ah(kUnsupported);
        r.carry = true;
    }
}

}  // namespace machine
