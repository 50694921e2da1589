// SPDX-License-Identifier: MIT
#include "bios/post.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

// MM/DD/YYYY, as a setup screen shows a date.
std::string date_text(const RtcDateTime& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d%02d", d.month % 100, d.day % 100, d.century % 100, d.year % 100);
    return text;
}

// The POST's screen: each line shown as the BIOS writes it, and kept.
struct PostScreen {
    BiosMachine& m;
    std::vector<std::string> lines;

    void line(const std::string& text) {
        bios_teletype(m, text + "\r\n");
        lines.push_back(text);
    }
    void gap() { bios_teletype(m, "\r\n"); }
};

// The self test's own time: at real speed under watch, waited out on the
// host with its screen up; else the machine clock jumps over it, the host
// having nothing to do for those seconds.
void post_time_passes(BiosMachine& m, MachineTime by) {
    if (m.clock.speed != Speed::real || m.wait_watched == nullptr) return pass_time(m.clock, by);
    const MachineTime until = now(m.clock) + by;
    m.wait_watched(m, until);
    // A wait cut short by a stop still leaves the POST its time.
    if (now(m.clock) < until) pass_time(m.clock, until - now(m.clock));
}

}  // namespace

void bios_post(BiosMachine& m) {
    // A restart's POST may take its own time.
    const bool restart = m.halt == Halt::restart;
    m.halt = Halt::none;
    bios_install_rom(m);
    // The equipment word's initial video mode: 01 40x25 colour, 10 80x25 colour, 11 monochrome.
    const std::uint8_t mode = boot_video_mode(m.video.config.display);
    const std::uint8_t switches = mode == 7 ? 0x30 : mode <= 1 ? 0x10 : 0x20;
    m.memory.ram[bda::kEquipment] = static_cast<std::uint8_t>((m.memory.ram[bda::kEquipment] & ~0x30) | switches);
    Registers r;
    r.ax = mode;
    bios_int10(m, r);

    PostScreen screen{m, {}};
    screen.line(m.bios.config.banner);
    screen.line(std::string("BIOS date ").append(m.bios.config.release_date.data(), m.bios.config.release_date.size()));
    screen.gap();
    screen.line(std::string("Memory test: ").append(std::to_string(kRamSize / 1024)).append("K OK"));
    post_time_passes(
        m, restart ? m.bios.config.restart_post_time.value_or(m.bios.config.post_time) : m.bios.config.post_time);

    // What it found in the clock chip is said only where it acted on it.
    if (m.rtc.config.kind == ChipKind::none) {
        screen.gap();
        screen.line("No real-time clock found: date and time not set");
    } else {
        if (m.bios.config.post_only_94_to_99 && !date_from_94_to_99(m)) {
            const RtcDateTime found = rtc_read_datetime(m.rtc, m.bios.config.century_register, now(m.clock));
            // The BIOS's own default date, set as its date service sets any.
            Registers date;
            date.ax = pair(0x05, 0);
            date.cx = 0x1994;
            date.dx = 0x0101;
            bios_int1a(m, date);
            screen.gap();
            screen.line(
                found.valid
                    ? std::string("CMOS date ").append(date_text(found)).append(" out of range: set to 01/01/1994")
                    : "CMOS date not valid: set to 01/01/1994");
        }
        MachineTime t = now(m.clock);
        if (m.bios.config.post_repairs_century) {
            RtcDateTime chip = rtc_read_datetime(m.rtc, m.bios.config.century_register, t);
            // The classic repair: a year below 80 in century 19 can only mean 20xx.
            if (chip.valid && chip.century == 19 && chip.year < 80) {
                rtc_write_register(m.rtc, m.bios.config.century_register, 0x20, t);
                screen.gap();
                RtcDateTime repaired = chip;
                repaired.century = 20;
                screen.line(std::string("CMOS date ")
                                .append(date_text(chip))
                                .append(" not valid: set to ")
                                .append(date_text(repaired)));
            }
        }
        if (m.bios.config.century_in_memory)
            m.bios.century_copy = rtc_read_register(m.rtc, m.bios.config.century_register, t);
    }
    screen.gap();
    screen.line("Starting from floppy...");
    m.bios.post_screens.push_back(std::move(screen.lines));
}

}  // namespace machine
