// SPDX-License-Identifier: MIT
#include "pc/boot.h"

namespace machine {
void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed) {
    m.clock = make_clock(speed);
    m.power_on = start;
    m.halt = Halt::none;
    m.board = p.board;
    m.video.config = p.video;
    m.bios.config = p.bios;
    bios_install_rom(m);
    m.rtc = Rtc{p.rtc};
    // Comes after the clock and the chip are set: it pairs the true start time with the new
    // clock's present time, on the fresh Rtc.
    rtc_power_on(m.rtc, start, p.bios.century_register, now(m.clock));
    m.dos_clock = DosClock{p.dos_clock};
    m.dos_config = p.dos;
}

}  // namespace machine
