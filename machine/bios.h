// The BIOS of the simulated PC: its identification bytes at the top of the
// first megabyte, and the clock-chip services DOS calls when its date or
// time is set.
#pragma once

#include <array>
#include <cstdint>

#include "rtc_registers.h"

namespace machine {

struct Machine;

inline constexpr std::uint8_t kModelAt = 0xFC;
inline constexpr std::uint8_t kModelPs2Model80 = 0xF8;

struct Bios {
    std::uint8_t model = kModelAt;
    std::array<char, 8> release_date{'0', '1', '/', '1', '0', '/', '8', '4'};  // MM/DD/YY
    std::uint8_t century_register = cmos::kCenturyAt;  // where this BIOS keeps the century
};

inline constexpr std::uint32_t kModelAddress = 0xFFFFE;
inline constexpr std::uint32_t kReleaseDateAddress = 0xFFFF5;

// INT 1Ah 03h and 05h: the time, or the date with its century, written into
// the clock chip with its updates halted, so no tick falls between the bytes.
void bios_set_rtc_time(Machine& m, int hour, int minute, int second);
void bios_set_rtc_date(Machine& m, int year, int month, int day);
// The byte at a physical address in the BIOS area; 0xFF where nothing is modelled.
std::uint8_t bios_byte(const Bios& bios, std::uint32_t physical);

}  // namespace machine
