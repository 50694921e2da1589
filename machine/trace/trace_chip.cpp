// SPDX-License-Identifier: MIT
#include <cstdio>

#include "hw/bus.h"
#include "trace/trace_describers.h"

namespace machine {
namespace {

// Traffic with the clock chip is put into words: port reads and writes, BIOS time calls, and what
// POST or the century fix did. Comparisons work on copies of the chip brought up to the present
// machine time, so that ticking alone does not look like a write. The date last seen is kept in
// the trace state; reads of the data port compare with it to notice a date that moved by itself,
// and every path that may write the chip refreshes it.
const char* register_name(std::uint8_t reg, std::uint8_t century_register) {
    switch (reg) {
    case cmos::kSeconds:
        return "seconds";
    case cmos::kMinutes:
        return "minutes";
    case cmos::kHours:
        return "hours";
    case cmos::kDayOfWeek:
        return "day of week";
    case cmos::kDayOfMonth:
        return "day";
    case cmos::kMonth:
        return "month";
    case cmos::kYear:
        return "year";
    case cmos::kStatusA:
        return "status A";
    case cmos::kStatusB:
        return "status B";
    case cmos::kStatusC:
        return "status C";
    case cmos::kStatusD:
        return "status D";
    default:
        break;
    }
    // The century's place depends on the BIOS configuration, so it cannot be a case label. Testing
    // it before the fixed numbers makes 0x32 read as "century" on a BIOS that keeps it there.
    if (reg == century_register) return "century";
    if (reg == 0x32 || reg == 0x37) return "century of other BIOSes";
    return nullptr;
}

// A BCD byte as its two digits.
std::string bcd(std::uint8_t value) {
    // Printed in hex, a BCD byte shows its own digits: 0x59 gives "59". A byte that is not BCD
    // shows as it is, 0x5A as "5A".
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string register_text(const DosMachine& m, std::uint8_t reg) {
    const char* name = register_name(reg, m.bios.config.century_register);
    // A register without a name is shown by its number alone.
    return hex2(reg) + (name ? std::string(" (") + name + ")" : "");
}

// A copy of the chip brought up to now, without touching the machine's own.
Rtc chip_now(const DosMachine& m, Rtc chip) {
    // The value read is dropped; the read is made for its effect on the copy, which was passed by
    // value. Without a chip the copy comes back as it was.
    if (m.rtc.config.kind != ChipKind::none) rtc_read_register(chip, cmos::kSeconds, now(m.clock));
    return chip;
}

std::string date_of(const Rtc& chip, std::uint8_t century_register) {
    const auto& r = chip.registers;
    char text[64];
    std::snprintf(text, sizeof text, "%02X%02X-%02X-%02X %02X:%02X:%02X", r[century_register], r[cmos::kYear],
                  r[cmos::kMonth], r[cmos::kDayOfMonth], r[cmos::kHours], r[cmos::kMinutes], r[cmos::kSeconds]);
    return text;
}

// The clock registers and RAM a write changed, not the status bits that move
// by themselves.
std::string chip_changes(const DosMachine& m, const Rtc& before, const Rtc& after) {
    // Each difference reads like "0x32 (century) 0x19 -> 0x20", with commas between them. An empty
    // text means no change, and callers test for that.
    std::string text;
    for (std::size_t reg = 0; reg < after.registers.size(); ++reg) {
        if (reg == cmos::kStatusA || reg == cmos::kStatusC) continue;
        if (before.registers[reg] == after.registers[reg]) continue;
        text += (text.empty() ? "" : ", ") + register_text(m, static_cast<std::uint8_t>(reg)) + " " +
                hex2(before.registers[reg]) + " -> " + hex2(after.registers[reg]);
    }
    return text;
}

// The order is day, month, year, century. The date text and the checks on a moved date index the
// array by it, so it must change in all of them together. The bytes are taken as the registers
// stand, with no bringing up to date.
std::array<std::uint8_t, 4> date_bytes(const DosMachine& m) {
    const auto& r = m.rtc.registers;
    return {r[cmos::kDayOfMonth], r[cmos::kMonth], r[cmos::kYear], r[m.bios.config.century_register]};
}

std::string date_bytes_text(const std::array<std::uint8_t, 4>& d) {
    char text[32];
    // The bytes are printed from last to first: {0x01, 0x01, 0x00, 0x20} gives 2000-01-01.
    std::snprintf(text, sizeof text, "%02X%02X-%02X-%02X", d[3], d[2], d[1], d[0]);
    return text;
}

// The chip's date moved on by itself since it was last seen: say so, and why
// it moved as it did when this chip is the kind that gets it wrong.
void check_chip_date(TraceWriter& w) {
    const DosMachine& m = w.machine();
    if (m.rtc.config.kind == ChipKind::none) return;
    TraceState& t = w.state();
    auto seen = date_bytes(m);
    // The first look has nothing to compare with and only records the date.
    if (t.chip_date_known && seen != t.chip_date) {
        std::string why;
        // The order of the tests matters. A year going from 99 to 00 with the same century byte is
        // the uncounted century; the next test is reached only when that byte changed too. The
        // third is for 28 February going to March in a year 00.
        if (t.chip_date[2] == 0x99 && seen[2] == 0x00 && seen[3] == t.chip_date[3])
            why =
                " (this chip does not count the century: the century byte is only RAM and stays " + hex2(seen[3]) + ")";
        else if (t.chip_date[2] == 0x99 && seen[2] == 0x00)
            why = " (the chip counts the century on)";
        else if (seen[2] == 0x00 && t.chip_date[1] == 0x02 && t.chip_date[0] == 0x28 && seen[1] == 0x03)
            why = " (this chip takes 2000 for a common year: no 29 February)";
        w.line("chip date moved on: " + date_bytes_text(t.chip_date) + " -> " + date_bytes_text(seen) + why);
    }
    // Recorded at every look, so one move of the date is reported once.
    t.chip_date = seen;
    t.chip_date_known = true;
}

}  // namespace

std::string chip_changes_since(const DosMachine& m, const Rtc& before) {
    // Both copies are brought up to the same machine time. Seconds that passed during the call are
    // then in both, and what differs comes from writes.
    return chip_changes(m, chip_now(m, before), chip_now(m, m.rtc));
}

std::string chip_date_text(const DosMachine& m) { return date_of(chip_now(m, m.rtc), m.bios.config.century_register); }

// Must follow whatever may have written the chip. Otherwise the next read of the data port would
// report the written date as one that moved on by itself.
void chip_date_written(TraceWriter& w) {
    w.state().chip_date = date_bytes(w.machine());
    w.state().chip_date_known = true;
}

void describe_bios_time(TraceWriter& w, const ServiceCall& t, const BiosFunction& f, const Registers& out) {
    const std::string what = std::string("BIOS ") + f.name;
    switch (f.fn) {
    case BiosFn::read_time:
        // A set carry flag means the BIOS gave no time. Otherwise CH, CL and DH hold hours,
        // minutes and seconds in BCD: 0x23, 0x59 and 0x58 read 23:59:58. Reads are grouped, so a
        // program polling the clock does not fill the trace.
        w.grouped(what, out.carry ? "no clock" : bcd(out.ch()) + ":" + bcd(out.cl()) + ":" + bcd(out.dh()));
        break;
    case BiosFn::read_date:
        w.grouped(what,
                  out.carry ? "no clock" : bcd(out.ch()) + bcd(out.cl()) + "-" + bcd(out.dh()) + "-" + bcd(out.dl()));
        break;
    case BiosFn::set_time:
    case BiosFn::set_date: {
        std::string changes = chip_changes_since(w.machine(), t.chip_before);
        // A refusal is reported before any changes are looked at. A call that succeeds with the
        // values already there says that nothing changed.
        w.line(what + (out.carry ? ": refused" : changes.empty() ? ": nothing changed" : ": " + changes));
        chip_date_written(w);
        break;
    }
    default:
        break;
    }
}

void describe_port_in(TraceWriter& w, int port, int value) {
    const DosMachine& m = w.machine();
    if (port == kCmosDataPort) {
        // Comes before the read is reported, so the line about a moved date stands above the read
        // that showed it.
        check_chip_date(w);
        w.grouped("chip read " + register_text(m, m.rtc.selected), "= " + hex2(static_cast<unsigned>(value)));
    } else if (port == kKeyboardControllerPort) {
        w.grouped("keyboard controller status", "= " + hex2(static_cast<unsigned>(value)));
    } else {
        w.grouped("port in " + hex2(static_cast<unsigned>(port)), "= " + hex2(static_cast<unsigned>(value)));
    }
}

void describe_port_out(TraceWriter& w, int port, int value) {
    const DosMachine& m = w.machine();
    if (port == kCmosIndexPort) return;  // the next read or write names the register
    if (port == kCmosDataPort) {
        // Writes get a line each and are not grouped, so each value written stays visible.
        w.line("chip write " + register_text(m, m.rtc.selected) + " = " + hex2(static_cast<unsigned>(value)));
        chip_date_written(w);
    } else if (port == kKeyboardControllerPort && value == kPulseResetCommand) {
        // The halt state tells whether the pulse worked, so this event has to come after the
        // controller has acted on the command.
        w.line(std::string("keyboard controller command FEh: pulse the reset line") +
               (m.halt == Halt::restart ? ": the PC restarts" : ": this controller ignores it"));
    } else {
        w.grouped("port out " + hex2(static_cast<unsigned>(port)), "= " + hex2(static_cast<unsigned>(value)));
    }
}

void describe_post(TraceWriter& w, const char* who) {
    const DosMachine& m = w.machine();
    if (m.rtc.config.kind == ChipKind::none) {
        w.line(std::string(who) + ": no clock chip answers");
        return;
    }
    // The chip saved before POST is run forward to the present as well. The date given as found is
    // therefore what the chip would show now if nothing had been written.
    Rtc found = chip_now(m, w.state().post_chip);
    Rtc left = chip_now(m, m.rtc);
    std::string changes = chip_changes(m, found, left);
    std::string text = std::string(who) + " found the chip at " + date_of(found, m.bios.config.century_register) +
                       " (its century in " + hex2(m.bios.config.century_register) + ")";
    if (!changes.empty()) {
        text += "; wrote " + changes;
    } else {
        text += "; left it as it was";
        const auto& r = found.registers;
        // Two-digit BCD values sort like the numbers they stand for, so comparing with 0x80 works.
        // Century 0x19 with year 0x05 gets the remark, and year 0x85 does not.
        if (r[m.bios.config.century_register] == 0x19 && r[cmos::kYear] < 0x80 && !m.bios.config.post_repairs_century)
            text += " (this BIOS does not repair a century of 19 before a year below 80)";
    }
    w.line(text);
    // POST may have written the date, so the stored one is refreshed even when no change was
    // found.
    chip_date_written(w);
}

}  // namespace machine
