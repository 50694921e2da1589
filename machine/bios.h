// PLACEHOLDER CONTRACT: the BIOS identification and its clock-chip services.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

struct Machine;

struct Bios {
    std::uint8_t model = 0xFC;
    std::array<char, 8> release_date{'0', '1', '/', '1', '0', '/', '8', '4'};
    std::uint8_t century_register = 0x32;
};

// What DOS asks of the BIOS when its date or time is set (INT 1Ah 03h, 05h).
void bios_set_rtc_time(Machine& m, int hour, int minute, int second);
void bios_set_rtc_date(Machine& m, int year, int month, int day);
// The byte at a physical address in the BIOS area (0xF0000..0xFFFFF).
std::uint8_t bios_byte(const Bios& bios, std::uint32_t physical);

}  // namespace machine
