// PLACEHOLDER: the clock-chip model replaces this.
#include "rtc.h"

namespace machine {

void rtc_power_on(Rtc&, TrueTime, std::uint8_t, MachineTime) {}
// Keeping the low six bits holds the index within the 64 registers: 0x8A selects 0x0A.
void rtc_select(Rtc& rtc, std::uint8_t value, MachineTime) { rtc.selected = value & 0x3F; }
// With no chip, a read gives 0xFF whatever is selected.
std::uint8_t rtc_read(Rtc& rtc, MachineTime) { return rtc.kind == ChipKind::none ? 0xFF : rtc.registers[rtc.selected]; }
void rtc_write(Rtc& rtc, std::uint8_t value, MachineTime) { rtc.registers[rtc.selected] = value; }

}  // namespace machine
