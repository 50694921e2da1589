// SPDX-License-Identifier: MIT
// The clock chip through its ports, driven by any sequence of selects,
// writes, reads and passing time: no crash, and the registers the chip
// counts itself stay BCD and in range whatever software wrote before.
#include <cstdint>

#include "check.h"
#include "hw/bus.h"
#include "hw/hardware.h"
#include "hw/rtc_registers.h"

namespace {

using namespace machine;

bool is_bcd(std::uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// The counted registers and the largest value each holds.
struct Counted {
    std::uint8_t reg;
    std::uint8_t last;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096) return 0;
    static Hardware* hw = new Hardware{};
    hw->clock = Clock{};
    hw->rtc = Rtc{};
    hw->ports = PortTrace{};
    hw->halt = Halt::none;
    hw->rtc.kind = data[0] & 1 ? ChipKind::plain : ChipKind::century_aware;
    hw->rtc.year00_common = data[0] & 2;
    std::uint8_t century = data[0] & 4 ? 0x37 : 0x32;
    rtc_power_on(hw->rtc, TrueTime{std::chrono::seconds{946684790}}, century, now(hw->clock));
    const Counted counted[] = {
        {cmos::kSeconds, 0x59},    {cmos::kMinutes, 0x59}, {cmos::kHours, 0x23}, {cmos::kDayOfWeek, 0x07},
        {cmos::kDayOfMonth, 0x31}, {cmos::kMonth, 0x12},   {cmos::kYear, 0x99},  {century, 0x99}};
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        std::uint8_t op = data[i];
        std::uint8_t value = data[i + 1];
        switch (op % 4) {
        case 0:
            io_out(*hw, kCmosIndexPort, value);
            break;
        case 1:
            io_out(*hw, kCmosDataPort, value);
            break;
        case 2:
            io_in(*hw, kCmosDataPort);
            break;
        case 3: {
            // Time passes: what changes now, the chip changed by counting.
            std::uint8_t before[8];
            for (int r = 0; r < 8; ++r) before[r] = hw->rtc.registers[counted[r].reg];
            bool held = hw->rtc.registers[cmos::kStatusB] & cmos::kSet;
            machine::advance(hw->clock, std::chrono::milliseconds(value) * (op >> 2 | 1));
            io_in(*hw, kCmosDataPort);  // brings the chip up to now
            for (int r = 0; r < 8; ++r) {
                std::uint8_t after = hw->rtc.registers[counted[r].reg];
                if (after == before[r]) continue;
                CHECK(!held);
                if (counted[r].reg == century && hw->rtc.kind == ChipKind::plain) continue;
                CHECK(is_bcd(after) && after <= counted[r].last);
            }
            break;
        }
        }
    }
    return 0;
}
