#include "hw/hardware.h"

namespace machine {

TrueTime true_now(const Hardware& hw) { return hw.power_on + now(hw.clock); }

std::uint8_t memory_read(const Hardware& hw, std::uint32_t physical) {
    physical &= 0xFFFFF;
    if (physical < kRamSize) return hw.memory.ram[physical];
    if (physical >= kVideoBase && physical < kVideoBase + sizeof(Screen))
        return reinterpret_cast<const std::uint8_t*>(hw.video.cells.data())[physical - kVideoBase];
    if (physical >= kVideoBase && physical < kVideoBase + kVideoMemorySize)
        return hw.video.further_pages[physical - kVideoBase - sizeof(Screen)];
    if (physical >= kRomBase) return hw.memory.rom[physical - kRomBase];
    return 0xFF;
}

void memory_write(Hardware& hw, std::uint32_t physical, std::uint8_t value) {
    physical &= 0xFFFFF;
    if (physical < kRamSize) {
        hw.memory.ram[physical] = value;
    } else if (physical >= kVideoBase && physical < kVideoBase + sizeof(Screen)) {
        reinterpret_cast<std::uint8_t*>(hw.video.cells.data())[physical - kVideoBase] = value;
        video_touched(hw.video);
    } else if (physical >= kVideoBase && physical < kVideoBase + kVideoMemorySize) {
        hw.video.further_pages[physical - kVideoBase - sizeof(Screen)] = value;
    }
}

}  // namespace machine
