// SPDX-License-Identifier: MIT
#include "hw/hardware.h"

namespace machine {

// Ties machine time to the mains switch, the clock chip and the CPU's view of memory. A cut
// records itself and raises a halt; power_cycle later lets the dark time pass and clears both.
// Memory accesses are decoded by address range.
TrueTime true_now(const Hardware& hw) { return hw.power_on + now(hw.clock); }

bool check_power(Hardware& hw) {
    if (hw.power.cut_at && now(hw.clock) >= *hw.power.cut_at) {
        // Cleared before the cut, or the same moment would cut the power again after power_cycle.
        hw.power.cut_at.reset();
        cut_power(hw);
    }
    return hw.power.cut;
}

void cut_power(Hardware& hw) {
    if (hw.power.cut) return;
    hw.power.cut = true;
    hw.power.cuts++;
    hw.power.last_cut = now(hw.clock);
    hw.halt = Halt::power_off;
}

void power_cycle(Hardware& hw) {
    MachineTime off = now(hw.clock);
    pass_time(hw.clock, hw.power.off_for);
    // Needs both ends of the outage, and comes before the true time is set, which a dead battery
    // would wipe.
    rtc_power_off(hw.rtc, off, now(hw.clock));
    if (hw.power.back_at_true_time) rtc_set_true_time(hw.rtc, true_now(hw), now(hw.clock));
    hw.memory.ram.fill(0);
    // Head moved up to tail empties the queue.
    hw.keyboard.head.store(hw.keyboard.tail.load());
    hw.keyboard.break_pressed.store(false);
    hw.power.cut = false;
    hw.halt = Halt::none;
}

std::uint8_t memory_read(const Hardware& hw, std::uint32_t physical) {
    // Wraps at 1 MiB: 0x100010 reads 0x00010.
    physical &= 0xFFFFF;
    if (physical < kRamSize) return hw.memory.ram[physical];
    const std::uint32_t base = video_base(hw.video);
    if (physical >= base && physical < base + sizeof(Screen))
        return reinterpret_cast<const std::uint8_t*>(hw.video.cells.data())[physical - base];
    if (physical >= base && physical < base + kVideoMemorySize)
        return hw.video.further_pages[physical - base - sizeof(Screen)];
    if (physical >= kRomBase) return hw.memory.rom[physical - kRomBase];
    return 0xFF;
}

void memory_write(Hardware& hw, std::uint32_t physical, std::uint8_t value) {
    physical &= 0xFFFFF;
    const std::uint32_t base = video_base(hw.video);
    // ROM and unmapped addresses match no branch, so writes there are dropped.
    if (physical < kRamSize) {
        hw.memory.ram[physical] = value;
    } else if (physical >= base && physical < base + sizeof(Screen)) {
        reinterpret_cast<std::uint8_t*>(hw.video.cells.data())[physical - base] = value;
        video_touched(hw.video);
    } else if (physical >= base && physical < base + kVideoMemorySize) {
        hw.video.further_pages[physical - base - sizeof(Screen)] = value;
    }
}

}  // namespace machine
