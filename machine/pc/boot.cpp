#include "pc/boot.h"

namespace machine {
void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed) {
    m.clock = make_clock(speed);
    m.power_on = start;
    m.halt = Halt::none;
    static_cast<BiosConfig&>(m.bios) = p.bios;
    m.bios.boot_video_mode = p.display == Display::mono ? 7 : p.display == Display::cga40 ? 1 : 3;
    m.video.adapter = p.display == Display::mono ? Adapter::mono : Adapter::colour;
    static_cast<BoardConfig&>(m) = p.board;
    bios_install_rom(m);
    m.rtc = Rtc{};
    static_cast<RtcConfig&>(m.rtc) = p.rtc;
    m.rtc.century_register = p.bios.century_register;
    if (p.rtc.kind != ChipKind::none) rtc_power_on(m.rtc, start, p.bios.century_register, now(m.clock));
    m.dos_clock = DosClock{};
    m.dos_clock.rules = p.dos_clock;
    static_cast<DosConfig&>(m) = p.dos;
}

}  // namespace machine
