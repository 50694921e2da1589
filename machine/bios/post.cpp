#include "bios/post.h"

#include "bios/services.h"

namespace machine {

void bios_post(BiosMachine& m) {
    advance(m.clock, kBootTime);
    m.halt = Halt::none;
    bios_install_rom(m);
    Registers r;
    r.ax = 0x0003;
    bios_int10(m, r);

    if (!m.bios.post_repairs_century || m.rtc.kind == ChipKind::none) return;
    MachineTime t = now(m.clock);
    RtcDateTime chip = rtc_read_datetime(m.rtc, m.bios.century_register, t);
    // The classic repair: a year below 80 in century 19 can only mean 20xx.
    if (chip.valid && chip.century == 19 && chip.year < 80) rtc_write_register(m.rtc, m.bios.century_register, 0x20, t);
}

}  // namespace machine
