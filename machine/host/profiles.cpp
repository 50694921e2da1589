/*
 * Keeps a table of ready-made PC descriptions and gives their settings a text form: a profile is
 * found by name, changed one KEY=VALUE at a time, and printed back as such pairs. The table is
 * built on first use, each entry starting from the struct's defaults or from a copy of an earlier
 * entry. The key list serves the unknown-key check and the error texts, while a separate chain of
 * comparisons does the storing and a third place the printing. A new behaviour therefore needs an
 * entry in the list, a branch in the chain and a piece in the printed line.
 */
#include "host/profiles.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

namespace machine {
namespace {

// The parameter type fixes the length: eight characters and the terminator, so a date literal such
// as "4/21/98" does not compile. The terminator is dropped, which leaves the result without one.
constexpr std::array<char, 8> date(const char (&text)[9]) {
    std::array<char, 8> d{};
    for (std::size_t i = 0; i < 8; ++i) d[i] = text[i];
    return d;
}

// Built by the lambda on the first call and constant from then on, so references and spans into it
// stay good until the program's static data is destroyed.
const std::vector<Profile>& table() {
    static const std::vector<Profile> all = [] {
        // Sets nothing but its texts and date, so its behaviour is whatever the defaults of
        // Profile are. Changing a default there changes this entry, the ones copied from it, and
        // the others that start from an empty Profile.
        Profile ready;
        ready.name = "y2k-ready";
        ready.models = "late-1990s AT compatible: century-aware clock chip, century at 0x32, BIOS knows 2000";
        ready.release_date = date("04/21/98");

        Profile at_fix;
        at_fix.name = "at-bios-fix";
        at_fix.models = "AT with a plain MC146818 (century byte only NVRAM); BIOS repairs the century at boot";
        at_fix.chip = ChipKind::plain;
        at_fix.release_date = date("07/12/94");

        // A copy takes the fields as set so far, so the plain chip has to be chosen above this
        // line to be inherited here. A copied entry must also get its own name: find_profile
        // returns the first match, and a second entry of the same name would never be found.
        Profile at_no_fix = at_fix;
        at_no_fix.name = "at-no-fix";
        at_no_fix.models = "AT with a plain MC146818; BIOS leaves an invalid date as it finds it at boot";
        at_no_fix.post_repairs_century = false;
        at_no_fix.release_date = date("11/15/85");

        // Starts from the defaults and not from the AT entries, which is why the plain chip is
        // named again. The repair at boot is the default and needs no line.
        Profile ps2;
        ps2.name = "ps2";
        ps2.models = "PS/2 model 80 class (model byte 0xF8): century at 0x37, plain chip, BIOS repairs at boot";
        ps2.chip = ChipKind::plain;
        ps2.model = 0xF8;
        ps2.release_date = date("03/30/87");
        ps2.century_register = 0x37;

        Profile no_2000 = ready;
        no_2000.name = "bios-no-2000";
        no_2000.models = "BIOS whose DOS date falls back to 1980 instead of reaching 2000 at the rollover";
        no_2000.dos.reaches_2000 = false;

        Profile bios_no_leap = ready;
        bios_no_leap.name = "bios-no-leap";
        bios_no_leap.models = "BIOS whose DOS date skips 29 February 2000 (accepts it when set by hand)";
        // Turns off only the roll from 28 to 29 February; whether DOS accepts that day when set by
        // hand is a separate rule, left as in the entry copied. The no-leap entry below turns off
        // both.
        bios_no_leap.dos.leap_2000 = false;

        Profile rtc_no_leap = ready;
        rtc_no_leap.name = "rtc-no-leap";
        rtc_no_leap.models = "clock chip that takes 2000 for a common year; the BIOS date is right";
        // The flag is the opposite of its key: true here is shown and set as chip-leap-2000=no.
        rtc_no_leap.chip_year00_common = true;

        Profile no_leap = ready;
        no_leap.name = "no-leap";
        no_leap.models = "neither the DOS date nor the clock chip knows 29 February 2000";
        no_leap.chip_year00_common = true;
        no_leap.dos.leap_2000 = false;
        no_leap.dos.accepts_29_feb_2000 = false;

        // Inherits the switched-off POST repair, so the century is put right by the installed fix
        // alone.
        Profile boot_fix = at_no_fix;
        boot_fix.name = "at-boot-fix";
        boot_fix.models = "at-no-fix with a boot-time century fix installed: DOS starts from the repaired chip";
        boot_fix.boot_fix = true;

        Profile set_no_2000 = ready;
        set_no_2000.name = "bios-set-no-2000";
        set_no_2000.models =
            "BIOS whose date service (INT 1Ah 05h) refuses dates from 2000 on; the chip still rolls over by itself";
        set_no_2000.bios_sets_2000 = false;

        // Also inherits the switched-off century repair; the limit on years is a flag of its own
        // beside it.
        Profile range_94 = at_no_fix;
        range_94.name = "bios-range-94";
        range_94.models =
            "mid-1990s board, plain chip; its POST takes only years 94-99, any other date becomes 1 January 1994";
        range_94.post_only_94_to_99 = true;
        range_94.release_date = date("06/27/95");

        Profile no_rtc = at_fix;
        no_rtc.name = "no-rtc";
        no_rtc.models = "PC without a clock chip answering ports 0x70/0x71";
        no_rtc.chip = ChipKind::none;

        // Emulators, as measured: their chips and DOS differ from real PCs.
        Profile dosbox;
        dosbox.name = "dosbox";
        dosbox.models =
            "DOSBox 0.74 (Debian's 0.74-3), measured: the chip shows the host's date and time and ignores writes "
            "to them (its RAM, 0x37 too, keeps 7 bits of a write); DOS sets its date but answers a set time with "
            "success and keeps its own, and its date stays put at midnight (the time reads on past 24:00); the "
            "keyboard controller's reset does nothing and the jump to FFFF:0000 restarts (DOSBox quits there "
            "and its user starts it again)";
        dosbox.chip = ChipKind::host_clock;
        dosbox.release_date = date("01/01/92");
        dosbox.post_repairs_century = false;
        dosbox.controller_resets = false;
        dosbox.dos.sets_time = false;
        dosbox.dos.rolls_at_midnight = false;
        dosbox.dos.checks_month_length = false;

        Profile qemu;
        qemu.name = "qemu-seabios";
        qemu.models =
            "QEMU 7.2 with SeaBIOS 1.16 (Debian 12), measured: a century-aware chip that keeps a count of "
            "seconds (day of week from the date, full leap-year rule on century and year, 1900 has no 29 "
            "February; time held by SET is lost; UIP as QEMU sets it, the last 244 us of each second), 0x37 the "
            "same byte as 0x32; SeaBIOS copies the century at boot: INT 1Ah 04h reports the copy, 05h writes the "
            "century only into it";
        qemu.chip_full_calendar = true;
        qemu.chip_century_alias = true;
        qemu.release_date = date("06/23/99");
        qemu.post_repairs_century = false;
        qemu.bios_century_in_memory = true;

        // Keeps the full calendar, the century alias and the switched-off POST repair of the entry
        // copied. The century in memory came along too and has to be set back to false below.
        Profile bochs = qemu;
        bochs.name = "bochs";
        bochs.models =
            "Bochs 2.7 with its own BIOS (Debian 12), measured with tests/dos/rtcprobe.S under TZ=UTC: a chip that "
            "keeps a count of seconds like QEMU's (full leap-year rule, 1900 has no 29 February, a bad date taken "
            "as the day it names, time held by SET lost, UIP never seen), 0x37 showing the century too, and a "
            "time written reading an hour earlier from its next update on; the BIOS keeps the century in the chip "
            "(INT 1Ah 04h reads it, 05h writes it) and POST leaves the chip's date alone";
        bochs.chip_hour_early = true;
        bochs.release_date = date("08/01/21");
        bochs.bios_century_in_memory = false;

        // This order, not the order of the definitions above, is the one callers of profiles()
        // see. An entry defined above but left out here cannot be found by name.
        return std::vector<Profile>{ready,   at_fix,      at_no_fix,    boot_fix,    ps2,     range_94, no_2000,
                                    set_no_2000, bios_no_leap, rtc_no_leap, no_leap, no_rtc, dosbox,   qemu, bochs};
    }();
    return all;
}

// The values column is read by code as well as by people: accepted() splits it at each bar for
// error messages, and the text MM/DD/YY is compared literally in apply_setting to choose another
// wording. Listing a value here does not make it accepted; the branch for the key in apply_setting
// decides that.
constexpr ProfileKey keys[] = {
    {"chip", "none|plain|century-aware|host-clock",
     "the clock chip fitted; host-clock: an emulator's, showing the host's time and ignoring writes to it"},
    {"chip-leap-2000", "yes|no", "whether the chip knows 29 February 2000"},
    {"chip-calendar", "counted|full",
     "counted: each register counts on by itself; full: a seconds count shown as a date (day of week from the "
     "date, full leap-year rule on century and year, a written date taken as the day it names)"},
    {"century-alias", "yes|no", "whether register 0x37 is the chip's century register under a second address"},
    {"chip-hour-early", "yes|no",
     "whether a time written to the chip reads an hour earlier from its next update on (with chip-calendar=full)"},
    {"model", "0x00..0xFF", "BIOS model byte at F000:FFFE"},
    {"bios-date", "MM/DD/YY", "BIOS release date at F000:FFF5"},
    {"century-register", "0x32|0x37", "where the BIOS keeps the century"},
    {"post-repair", "yes|no", "whether POST repairs an invalid century"},
    {"post-years", "any|94-99", "the two-digit years POST takes; with 94-99 any other date becomes 1 January 1994"},
    {"bios-sets-2000", "yes|no", "whether the BIOS date service (INT 1Ah 05h) writes dates from 2000 on"},
    {"boot-fix", "yes|no", "whether the boot-time century fix is installed"},
    {"bios-century", "chip|memory",
     "where INT 1Ah keeps the century: in the chip, or in a copy taken at boot (04h reports it, 05h writes only it)"},
    {"kbc-reset", "yes|no",
     "whether the keyboard controller's reset command restarts the PC (else RESET.COM's jump does)"},
    {"battery", "good|dead", "the clock chip's battery: a dead one loses the time and CMOS RAM at a power cut"},
    {"display", "colour|mono|cga40",
     "the display: a colour adapter in 80x25 text (memory at B800), a monochrome one (MDA or Hercules: mode 7, "
     "memory at B000, attributes normal, bright, reverse and underline), or a colour one that boots into 40x25 "
     "text (mode 1)"},
    {"dos-reaches-2000", "yes|no", "whether the DOS date rolls into 2000"},
    {"dos-leap-2000", "yes|no", "whether the DOS date rolls to 29 February 2000"},
    {"dos-accepts-29feb", "yes|no", "whether DOS takes 29 February 2000 set by hand"},
    {"dos-sets-time", "yes|no", "whether DOS sets its time (no: a set time answers success and changes nothing)"},
    {"dos-midnight", "yes|no", "whether the DOS date rolls on at midnight (no: the time of day reads on past 24:00)"},
    {"break", "off|on",
     "DOS's BREAK: off checks for Ctrl-C and Ctrl-Break only at character input and output, on at every call"},
    {"dos-date-check", "calendar|loose",
     "the dates DOS takes: real ones of 1980-2099, or any year from 1980 with day 1-31"},
};

// "a|b|c" as "a, b or c".
std::string accepted(std::string_view values) {
    // For "colour|mono|cga40" the pieces join as "colour", then ", mono", then " or cga40". Text
    // without a bar, such as "0x00..0xFF", comes back unchanged.
    std::string text;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = values.find('|', start);
        std::string_view one = values.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        // The separator goes in before a piece, so the first gets none. No further bar means this
        // piece is the last and takes " or ".
        if (!text.empty()) text += bar == std::string_view::npos ? " or " : ", ";
        text += one;
        if (bar == std::string_view::npos) return text;
        start = bar + 1;
    }
}

// MM/DD/YY naming a real day, the year read as 1980 to 2079.
bool real_bios_date(std::string_view v) {
    // The length is tested first, as every index below relies on there being eight characters.
    if (v.size() != 8 || v[2] != '/' || v[5] != '/') return false;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
        if (v[i] < '0' || v[i] > '9') return false;
    // Relies on the digit check above: each pair then gives 0 to 99, as "07" gives 0 * 10 + 7 = 7.
    auto two = [&](std::size_t at) { return (v[at] - '0') * 10 + (v[at + 1] - '0'); };
    int yy = two(6);
    // The window turns at 80: "80" is 1980, "99" is 1999, "00" is 2000 and "79" is 2079.
    std::chrono::year_month_day ymd{std::chrono::year{yy >= 80 ? 1900 + yy : 2000 + yy},
                                    std::chrono::month{static_cast<unsigned>(two(0))},
                                    std::chrono::day{static_cast<unsigned>(two(3))}};
    // Refuses month 00 or 13 and days the month lacks, leap years included: 02/29/00 passes
    // because 2000 is a leap year, 02/29/99 does not.
    return ymd.ok();
}

// Matches exactly and in lower case. The empty result keeps a wrong word such as "Yes" apart from
// a plain "no".
std::optional<bool> yes_no(std::string_view v) {
    if (v == "yes") return true;
    if (v == "no") return false;
    return std::nullopt;
}

// Takes decimal, or hexadecimal after 0x or 0X, so "0xFC" and "252" give the same byte. A bare
// "0x" is too short to count as a prefix; it is read as decimal, stops at the x and is refused.
std::optional<std::uint8_t> byte_value(std::string_view v) {
    int base = 10;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        v.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, base);
    // from_chars stops quietly at the first character that is no digit, so the end is compared
    // too: "12z" would otherwise pass as 12. Numbers too large for unsigned come back as an error
    // code, and 256 is caught by the range test.
    if (ec != std::errc{} || end != v.data() + v.size() || value > 0xFF || v.empty()) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::span<const Profile> profiles() { return table(); }

// The name must match exactly, case included. The caller gets a copy, so settings applied to it
// leave the table as it was.
std::optional<Profile> find_profile(std::string_view name) {
    for (const Profile& p : table())
        if (p.name == name) return p;
    return std::nullopt;
}

std::span<const ProfileKey> profile_keys() { return keys; }

// An empty result means success, and text is the message to show. The profile is written only once
// the value has been accepted, so after an error it is unchanged.
std::optional<std::string> apply_setting(Profile& p, std::string_view setting) {
    // Splits at the first equals sign; a later one stays part of the value.
    std::size_t eq = setting.find('=');
    if (eq == std::string_view::npos) return "expected KEY=VALUE, got '" + std::string(setting) + "'";
    std::string_view key = setting.substr(0, eq);
    std::string_view value = setting.substr(eq + 1);
    const ProfileKey* known = nullptr;
    for (const ProfileKey& k : keys)
        if (k.key == key) known = &k;
    // Must come before the lambda below, which reads the key's entry through this pointer.
    if (known == nullptr) {
        std::string names;
        for (const ProfileKey& k : keys) names += (names.empty() ? "" : ", ") + std::string(k.key);
        return "unknown key '" + std::string(key) + "'; the keys are " + names;
    }
    auto bad = [&] {
        return "bad value '" + std::string(value) + "' for " + std::string(key) + "; it takes " +
               (known->values == "MM/DD/YY" ? std::string("a real date MM/DD/YY") : accepted(known->values));
    };
    if (key == "chip") {
        if (value == "none") p.chip = ChipKind::none;
        else if (value == "plain") p.chip = ChipKind::plain;
        else if (value == "century-aware") p.chip = ChipKind::century_aware;
        else if (value == "host-clock") p.chip = ChipKind::host_clock;
        else return bad();
    } else if (key == "chip-calendar") {
        if (value == "counted") p.chip_full_calendar = false;
        else if (value == "full") p.chip_full_calendar = true;
        else return bad();
    } else if (key == "bios-century") {
        if (value == "chip") p.bios_century_in_memory = false;
        else if (value == "memory") p.bios_century_in_memory = true;
        else return bad();
    } else if (key == "dos-date-check") {
        if (value == "calendar") p.dos.checks_month_length = true;
        else if (value == "loose") p.dos.checks_month_length = false;
        else return bad();
    } else if (key == "model") {
        auto b = byte_value(value);
        if (!b) return bad();
        p.model = *b;
    } else if (key == "century-register") {
        // Goes through byte_value, so the decimal forms 50 and 55 work as well as 0x32 and 0x37.
        auto b = byte_value(value);
        if (!b || (*b != 0x32 && *b != 0x37)) return bad();
        p.century_register = *b;
    } else if (key == "bios-date") {
        // Also guarantees the eight characters that the copy below reads.
        if (!real_bios_date(value)) return bad();
        for (std::size_t i = 0; i < 8; ++i) p.release_date[i] = value[i];
    } else if (key == "battery") {
        if (value == "good") p.battery_dead = false;
        else if (value == "dead") p.battery_dead = true;
        else return bad();
    } else if (key == "break") {
        if (value == "off") p.dos_break = false;
        else if (value == "on") p.dos_break = true;
        else return bad();
    } else if (key == "display") {
        if (value == "colour") p.display = Display::colour;
        else if (value == "mono") p.display = Display::mono;
        else if (value == "cga40") p.display = Display::cga40;
        else return bad();
    } else if (key == "post-years") {
        if (value == "any") p.post_only_94_to_99 = false;
        else if (value == "94-99") p.post_only_94_to_99 = true;
        else return bad();
    } else {
        // Keys without a branch of their own above are taken as yes or no. A new key with other
        // values therefore needs its branch before this point, or its values are refused here. The
        // last else below is reached only by a key that is in the list but has no branch.
        auto flag = yes_no(value);
        if (!flag) return bad();
        if (key == "chip-leap-2000") p.chip_year00_common = !*flag;
        else if (key == "post-repair") p.post_repairs_century = *flag;
        else if (key == "bios-sets-2000") p.bios_sets_2000 = *flag;
        else if (key == "boot-fix") p.boot_fix = *flag;
        else if (key == "century-alias") p.chip_century_alias = *flag;
        else if (key == "chip-hour-early") p.chip_hour_early = *flag;
        else if (key == "kbc-reset") p.controller_resets = *flag;
        else if (key == "dos-sets-time") p.dos.sets_time = *flag;
        else if (key == "dos-midnight") p.dos.rolls_at_midnight = *flag;
        else if (key == "dos-reaches-2000") p.dos.reaches_2000 = *flag;
        else if (key == "dos-leap-2000") p.dos.leap_2000 = *flag;
        else if (key == "dos-accepts-29feb") p.dos.accepts_29_feb_2000 = *flag;
        else return "unknown key '" + std::string(key) + "' (see --list-machines)";
    }
    return std::nullopt;
}

// Writes one pair for every key in the list, in the spelling apply_setting takes, so each pair can
// be given back to it. The profile's name and its description are not part of the line.
std::string describe(const Profile& p) {
    char model[8];
    std::snprintf(model, sizeof model, "0x%02X", p.model);
    char century[8];
    std::snprintf(century, sizeof century, "0x%02X", p.century_register);
    // The last case stands for whatever is not tested before it, so a chip kind added later would
    // print as century-aware until it gets a test here.
    const char* chip = p.chip == ChipKind::none         ? "none"
                       : p.chip == ChipKind::plain      ? "plain"
                       : p.chip == ChipKind::host_clock ? "host-clock"
                                                        : "century-aware";
    auto yn = [](bool b) { return b ? "yes" : "no"; };
    // The leading std::string makes each + join text; two bare literals could not be added. The
    // release date is passed with its length of 8 because the array has no terminator.
    return std::string("chip=") + chip + " chip-leap-2000=" + yn(!p.chip_year00_common) +
           " chip-calendar=" + (p.chip_full_calendar ? "full" : "counted") + " century-alias=" + yn(p.chip_century_alias) +
           " chip-hour-early=" + yn(p.chip_hour_early) +
           " model=" + model +
           " bios-date=" + std::string(p.release_date.data(), 8) + " century-register=" + century +
           " post-repair=" + yn(p.post_repairs_century) + " post-years=" + (p.post_only_94_to_99 ? "94-99" : "any") +
           " bios-sets-2000=" + yn(p.bios_sets_2000) + " boot-fix=" + yn(p.boot_fix) +
           " bios-century=" + (p.bios_century_in_memory ? "memory" : "chip") +
           " kbc-reset=" + yn(p.controller_resets) +
           " battery=" + (p.battery_dead ? "dead" : "good") +
           " display=" + (p.display == Display::mono ? "mono" : p.display == Display::cga40 ? "cga40" : "colour") +
           " dos-reaches-2000=" + yn(p.dos.reaches_2000) + " dos-leap-2000=" + yn(p.dos.leap_2000) +
           " dos-accepts-29feb=" + yn(p.dos.accepts_29_feb_2000) + " dos-sets-time=" + yn(p.dos.sets_time) +
           " dos-midnight=" + yn(p.dos.rolls_at_midnight) +
           " dos-date-check=" + (p.dos.checks_month_length ? "calendar" : "loose") + " break=" + (p.dos_break ? "on" : "off");
}

}  // namespace machine
