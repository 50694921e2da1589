// SPDX-License-Identifier: MIT
#include "bios/bios.h"

namespace machine {

void bios_install_rom(BiosMachine& m) {
    m.memory.rom.fill(0xFF);
    // JMP F000:E05B, where the self test of an AT BIOS begins.
    constexpr std::array<std::uint8_t, 5> reset_jump{0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    for (std::size_t i = 0; i < reset_jump.size(); ++i) m.memory.rom[kResetVector - kRomBase + i] = reset_jump[i];
    for (std::size_t i = 0; i < m.bios.config.release_date.size(); ++i)
        m.memory.rom[kReleaseDateAddress - kRomBase + i] = static_cast<std::uint8_t>(m.bios.config.release_date[i]);
    m.memory.rom[kModelAddress - kRomBase] = m.bios.config.model;
}

}  // namespace machine
