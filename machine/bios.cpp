// PLACEHOLDER: the BIOS model replaces this.
#include "bios.h"

#include "machine.h"

namespace machine {

void bios_set_rtc_time(Machine&, int, int, int) {}
void bios_set_rtc_date(Machine&, int, int, int) {}
std::uint8_t bios_byte(const Bios& bios, std::uint32_t physical) {
    if (physical == 0xFFFFE) return bios.model;
    if (physical >= 0xFFFF5 && physical < 0xFFFFD) return static_cast<std::uint8_t>(bios.release_date[physical - 0xFFFF5]);
    return 0xFF;
}

}  // namespace machine
