// PLACEHOLDER CONTRACT: the clock-chip model fills this in.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "clock.h"

namespace machine {

using TrueTime = std::chrono::sys_time<std::chrono::microseconds>;

// With none, reads give 0xFF and the clock report says "none".
enum class ChipKind : std::uint8_t { none, plain, century_aware };

struct Rtc {
    ChipKind kind = ChipKind::century_aware;
    bool year00_common = false;
    // An index into registers, so it must stay below 64.
    std::uint8_t century_register = 0x32;
    std::array<std::uint8_t, 64> registers{};
    // Set by rtc_select and kept until the next select, so repeated reads and writes reach the
    // same register.
    std::uint8_t selected = 0;
};

void rtc_power_on(Rtc& rtc, TrueTime true_now, std::uint8_t century_register, MachineTime now);
void rtc_select(Rtc& rtc, std::uint8_t value, MachineTime now);
std::uint8_t rtc_read(Rtc& rtc, MachineTime now);
void rtc_write(Rtc& rtc, std::uint8_t value, MachineTime now);

}  // namespace machine
