// SPDX-License-Identifier: MIT
// The BIOS of the simulated PC: what this BIOS is (its identification bytes
// at the top of the first megabyte, the CMOS register it keeps the century
// in, what its power-on self test repairs) and the machine it runs on.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hw/hardware.h"
#include "hw/rtc_registers.h"

namespace machine {

inline constexpr std::uint8_t kModelAt = 0xFC;
inline constexpr std::uint8_t kModelPs2Model80 = 0xF8;

// What this BIOS is and does: what a machine's profile chooses.
struct BiosConfig {
    std::uint8_t model = kModelAt;
    std::array<char, 8> release_date{'0', '1', '/', '1', '0', '/', '8', '4'};  // MM/DD/YY
    std::uint8_t century_register = cmos::kCenturyAt;                          // where this BIOS keeps the century
    // At boot, a valid chip date in century 19 with a year below 80 becomes century 20.
    bool post_repairs_century = true;
    // At boot, a chip date whose two-digit year is not 94..99 (whatever the
    // century byte says) is replaced by 1 January 1994; the time of day stays.
    bool post_only_94_to_99 = false;
    // Whether INT 1Ah 05h writes a date from 2000 on; refused, the chip is
    // left alone and the carry set.
    bool sets_2000 = true;
    // A BIOS that keeps the century in its own memory, copied from the chip
    // at boot: INT 1Ah 04h reports the copy (so 1900 after a live rollover
    // until the next boot) and 05h writes the century only into it.
    bool century_in_memory = false;
    // How long its power-on self test takes, from power-on (or a restart) to
    // the boot sector: the machine clock runs on through it.
    MachineTime post_time = std::chrono::seconds(6);
    // The first line its POST shows, above its release date.
    const char* banner = "PC/AT compatible BIOS";
    // The POST after a restart (the keyboard controller's reset or the jump
    // to FFFF:0000), where it differs; none: post_time.
    std::optional<MachineTime> restart_post_time{};
    // How long each call of the video BIOS (INT 10h) takes: an emulator's
    // BIOS runs its own code for it, at the processor's pace.
    MachineTime video_call_time{0};
    // How long each diskette sector INT 13h moves takes, on an emulator that
    // times its drive; only a booted image's DOS calls it.
    MachineTime sector_time{0};
};

struct Bios {
    BiosConfig config{};
    std::uint8_t century_copy = 0x19;  // BCD, taken at every boot
    // The lines each POST showed, one list a boot, for the trace and the report.
    std::vector<std::vector<std::string>> post_screens;
};

inline constexpr std::uint32_t kModelAddress = 0xFFFFE;
inline constexpr std::uint32_t kReleaseDateAddress = 0xFFFF5;
inline constexpr std::uint32_t kResetVector = 0xFFFF0;

struct BiosMachine : Hardware {
    Bios bios{};
};

// Fills the ROM: its identification bytes and the reset vector.
void bios_install_rom(BiosMachine& m);

}  // namespace machine
