#include "host/boot.h"

namespace machine {
void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed) {
    m.clock = make_clock(speed);
    m.power_on = start;
    m.halt = Halt::none;
    m.bios.model = p.model;
    m.bios.release_date = p.release_date;
    m.bios.century_register = p.century_register;
    m.bios.post_repairs_century = p.post_repairs_century;
    m.bios.century_in_memory = p.bios_century_in_memory;
    m.controller_resets = p.controller_resets;
    m.bios.post_only_94_to_99 = p.post_only_94_to_99;
    m.bios.sets_2000 = p.bios_sets_2000;
    m.bios.boot_video_mode = p.display == Display::mono ? 7 : p.display == Display::cga40 ? 1 : 3;
    m.video.adapter = p.display == Display::mono ? Adapter::mono : Adapter::colour;
    bios_install_rom(m);
    m.rtc = Rtc{};
    m.rtc.kind = p.chip;
    m.rtc.year00_common = p.chip_year00_common;
    m.rtc.century_register = p.century_register;
    m.rtc.full_calendar = p.chip_full_calendar;
    m.rtc.century_alias_37 = p.chip_century_alias;
    m.rtc.written_hour_early = p.chip_hour_early;
    m.rtc.battery_dead = p.battery_dead;
    if (p.chip != ChipKind::none) rtc_power_on(m.rtc, start, p.century_register, now(m.clock));
    m.dos = DosClock{};
    m.dos.rules = p.dos;
    m.century_fix_installed = p.boot_fix;
    m.break_default = p.dos_break;
}

}  // namespace machine
