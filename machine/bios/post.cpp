// SPDX-License-Identifier: MIT
#include "bios/post.h"

#include <chrono>
#include <optional>

#include "bios/services.h"

namespace machine {
namespace {

// The chip's date is a real one with a two-digit year 94..99; its century
// byte is not looked at, so 2094..2099 pass as well.
bool date_from_94_to_99(BiosMachine& m) {
    auto bcd = [&](std::uint8_t reg) -> std::optional<unsigned> {
        std::uint8_t b = rtc_read_register(m.rtc, reg, now(m.clock));
        if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
        return (b >> 4) * 10u + (b & 0x0Fu);
    };
    auto yy = bcd(cmos::kYear);
    auto mm = bcd(cmos::kMonth);
    auto dd = bcd(cmos::kDayOfMonth);
    if (!yy || !mm || !dd || *yy < 94) return false;
    // 19yy and 20yy agree on leap years for these years.
    using namespace std::chrono;
    return year_month_day{year{1900 + static_cast<int>(*yy)}, month{*mm}, day{*dd}}.ok();
}

// The mode the board's switches ask for: 7 on a monochrome display, 1 (40x25
// colour) or 3 (80x25 colour).
std::uint8_t boot_video_mode(Display display) {
    return display == Display::mono ? 7 : display == Display::cga40 ? 1 : 3;
}

}  // namespace

void bios_post(BiosMachine& m) {
    // At real speed too: the host does nothing for these seconds, so the
    // machine clock jumps over them rather than waiting on the host's clock.
    const bool restart = m.halt == Halt::restart;
    pass_time(m.clock,
              restart ? m.bios.config.restart_post_time.value_or(m.bios.config.post_time) : m.bios.config.post_time);
    m.halt = Halt::none;
    bios_install_rom(m);
    // The equipment word's initial video mode: 01 40x25 colour, 10 80x25 colour, 11 monochrome.
    const std::uint8_t mode = boot_video_mode(m.video.config.display);
    const std::uint8_t switches = mode == 7 ? 0x30 : mode <= 1 ? 0x10 : 0x20;
    m.memory.ram[bda::kEquipment] = static_cast<std::uint8_t>((m.memory.ram[bda::kEquipment] & ~0x30) | switches);
    Registers r;
    r.ax = mode;
    bios_int10(m, r);

    if (m.rtc.config.kind == ChipKind::none) return;
    if (m.bios.config.post_only_94_to_99 && !date_from_94_to_99(m)) {
        // The BIOS's own default date, set as its date service sets any.
        Registers date;
        date.ax = pair(0x05, 0);
        date.cx = 0x1994;
        date.dx = 0x0101;
        bios_int1a(m, date);
    }

    MachineTime t = now(m.clock);
    if (m.bios.config.post_repairs_century) {
        RtcDateTime chip = rtc_read_datetime(m.rtc, m.bios.config.century_register, t);
        // The classic repair: a year below 80 in century 19 can only mean 20xx.
        if (chip.valid && chip.century == 19 && chip.year < 80)
            rtc_write_register(m.rtc, m.bios.config.century_register, 0x20, t);
    }
    if (m.bios.config.century_in_memory)
        m.bios.century_copy = rtc_read_register(m.rtc, m.bios.config.century_register, t);
}

}  // namespace machine
