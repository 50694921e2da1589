// SPDX-License-Identifier: MIT
#include "profiles/profiles.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace machine {
namespace {

// Holds the built-in table of PC and emulator profiles and the table of keys through which one
// setting of a profile is checked, written and printed as text. A profile is looked up by name and
// handed out as a copy, then KEY=VALUE settings are applied to that copy one at a time; each finds
// its row in the key table, whose parse function checks the text and writes the field. Listing a
// profile walks the same rows through their print functions, so the listing has the keys and the
// spelling that a setting takes. The static tables are shared and only read after they are built,
// while callers own the profiles they change.
constexpr std::array<char, 8> date(const char (&text)[9]) {
    std::array<char, 8> d{};
    for (std::size_t i = 0; i < 8; ++i) d[i] = text[i];
    return d;
}

// "6", "6.3" or "6.30": whole seconds and at most two decimals.
std::optional<MachineTime> hundredths_of_seconds(std::string_view v) {
    // Without a point, find gives npos and substr(0, npos) takes the whole text, so "6" needs no
    // separate path.
    const std::size_t point = v.find('.');
    const std::string_view whole = v.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? std::string_view{} : v.substr(point + 1);
    // The limit of two digits on each side also rules out overflow in the parsing below. A point
    // must have digits on both sides: ".5" and "6." are refused. Values up to 99.99 pass here, so
    // the callers set their own upper limit.
    if (whole.empty() || whole.size() > 2 || (point != std::string_view::npos && (part.empty() || part.size() > 2)))
        return std::nullopt;
    unsigned w = 0, h = 0;
    // Comparing the end pointer with the end of the text catches both a bad first character and
    // trailing ones. from_chars takes no sign or blank for an unsigned number, so "-1" and " 6"
    // fail here.
    if (std::from_chars(whole.data(), whole.data() + whole.size(), w).ptr != whole.data() + whole.size())
        return std::nullopt;
    if (!part.empty() && std::from_chars(part.data(), part.data() + part.size(), h).ptr != part.data() + part.size())
        return std::nullopt;
    // One decimal means tenths: "6.3" gives h = 3, made 30 here, and so 6 s + 300 ms. "6.03" has
    // two digits, stays 3 and gives 6 s + 30 ms.
    if (part.size() == 1) h *= 10;
    return std::chrono::seconds(w) + std::chrono::milliseconds(h * 10);
}

// "0" to "1000" milliseconds.
std::optional<MachineTime> milliseconds_up_to_1000(std::string_view v) {
    unsigned ms = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
    // The error code covers numbers too large for unsigned, the end pointer covers trailing text
    // such as "10ms", and the last test sets the range. 1000 itself is accepted.
    if (ec != std::errc{} || end != v.data() + v.size() || v.empty() || ms > 1000) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

// Whole seconds as "6", others as "6.30".
std::string seconds_in_hundredths(MachineTime t) {
    // Anything below a hundredth is cut off, not rounded. 6300 ms becomes 630 hundredths and
    // prints as "6.30"; 6000 ms becomes 600 and prints as "6". Both forms are ones
    // hundredths_of_seconds reads back.
    const auto h = std::chrono::duration_cast<std::chrono::milliseconds>(t).count() / 10;
    if (h % 100 == 0) return std::to_string(h / 100);
    char text[24];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(h / 100), static_cast<long long>(h % 100));
    return text;
}

// Built once, on the first call, and kept until the program ends, so references and spans into it
// stay valid. Many profiles start as a copy of an earlier one, taken as it stands at that line: a
// field set on the source after the copy does not reach it, and a field changed before it reaches
// every profile copied from it.
const std::vector<Profile>& table() {
    static const std::vector<Profile> all = [] {
        Profile ready;
        ready.name = "y2k-ready";
        ready.models = "late-1990s AT compatible: century-aware clock chip, century at 0x32, BIOS knows 2000";
        ready.bios.release_date = date("04/21/98");
        // The banners' makers are made up; each class's wording is of its years.
        ready.bios.banner = "Larkspur PCI/ISA BIOS 5.20";

        // Starts from Profile's defaults, not from y2k-ready, so what is not set here is the
        // default. at-no-fix and no-rtc are copied from it.
        Profile at_fix;
        at_fix.name = "at-bios-fix";
        at_fix.models = "AT with a plain MC146818 (century byte only NVRAM); BIOS repairs the century at boot";
        at_fix.rtc.kind = ChipKind::plain;
        at_fix.bios.release_date = date("07/12/94");
        at_fix.bios.banner = "Larkspur Modular BIOS 4.03";

        // Keeps the plain chip of at-bios-fix and turns off the repair. at-boot-fix and
        // bios-range-94 are copied from this profile in turn, so they also have a POST that does
        // not repair the century.
        Profile at_no_fix = at_fix;
        at_no_fix.name = "at-no-fix";
        at_no_fix.models = "AT with a plain MC146818; BIOS leaves an invalid date as it finds it at boot";
        at_no_fix.bios.post_repairs_century = false;
        at_no_fix.bios.release_date = date("11/15/85");
        at_no_fix.bios.banner = "Tessera AT ROM BIOS 1.01";

        Profile ps2;
        ps2.name = "ps2";
        ps2.models = "PS/2 model 80 class (model byte 0xF8): century at 0x37, plain chip, BIOS repairs at boot";
        ps2.rtc.kind = ChipKind::plain;
        // The model byte and the century register are separate fields, and setting one does not
        // move the other; a PS/2 class machine needs both.
        ps2.bios.model = 0xF8;
        ps2.bios.release_date = date("03/30/87");
        ps2.bios.century_register = 0x37;
        ps2.bios.banner = "Model 80 class System ROM";

        // This and the other copies of y2k-ready change only the fields named, so they share its
        // chip kind, release date and banner, and a difference in behaviour between them comes
        // from those fields alone.
        Profile no_2000 = ready;
        no_2000.name = "bios-no-2000";
        no_2000.models = "BIOS whose DOS date falls back to 1980 instead of reaching 2000 at the rollover";
        no_2000.dos_clock.reaches_2000 = false;

        Profile bios_no_leap = ready;
        bios_no_leap.name = "bios-no-leap";
        bios_no_leap.models = "BIOS whose DOS date skips 29 February 2000 (accepts it when set by hand)";
        // accepts_29_feb_2000 is left as copied, because the roll to the date and taking it by
        // hand are separate abilities. The no-leap profile below clears both.
        bios_no_leap.dos_clock.leap_2000 = false;

        Profile rtc_no_leap = ready;
        rtc_no_leap.name = "rtc-no-leap";
        rtc_no_leap.models = "clock chip that takes 2000 for a common year; the BIOS date is right";
        rtc_no_leap.rtc.year00_common = true;

        Profile no_leap = ready;
        no_leap.name = "no-leap";
        no_leap.models = "neither the DOS date nor the clock chip knows 29 February 2000";
        no_leap.rtc.year00_common = true;
        no_leap.dos_clock.leap_2000 = false;
        no_leap.dos_clock.accepts_29_feb_2000 = false;

        // Carries over the 1985 release date and banner of at-no-fix; the installed fix belongs to
        // the DOS part of the profile, and the BIOS still repairs nothing.
        Profile boot_fix = at_no_fix;
        boot_fix.name = "at-boot-fix";
        boot_fix.models = "at-no-fix with a boot-time century fix installed: DOS starts from the repaired chip";
        boot_fix.dos.century_fix_installed = true;

        Profile set_no_2000 = ready;
        set_no_2000.name = "bios-set-no-2000";
        set_no_2000.models =
            "BIOS whose date service (INT 1Ah 05h) refuses dates from 2000 on; the chip still rolls over by itself";
        set_no_2000.bios.sets_2000 = false;

        Profile range_94 = at_no_fix;
        range_94.name = "bios-range-94";
        range_94.models =
            "mid-1990s board, plain chip; its POST takes only years 94-99, any other date becomes 1 January 1994";
        range_94.bios.post_only_94_to_99 = true;
        range_94.bios.release_date = date("06/27/95");
        range_94.bios.banner = "Tessera Plug and Play BIOS 2.50";

        // Copied from at-bios-fix, so its BIOS still has the century repair switched on; only the
        // chip is taken away.
        Profile no_rtc = at_fix;
        no_rtc.name = "no-rtc";
        no_rtc.models = "PC without a clock chip answering ports 0x70/0x71";
        no_rtc.rtc.kind = ChipKind::none;

        // Emulators, as measured: their chips and DOS differ from real PCs.
        Profile dosbox;
        // The base of dosbox-bios and dosbox-x, which switch some of these fields back. A field
        // added here has to be looked at in both of them.
        dosbox.name = "dosbox";
        dosbox.models =
            "DOSBox 0.74 (Debian's 0.74-3), measured: the chip shows the host's date and time and ignores writes "
            "to them (its RAM, 0x37 too, keeps 7 bits of a write); DOS sets its date but answers a set time with "
            "success and keeps its own, and its date stays put at midnight (the time reads on past 24:00); the "
            "keyboard controller's reset does nothing and the jump to FFFF:0000 restarts (DOSBox quits there "
            "and its user starts it again)";
        dosbox.rtc.kind = ChipKind::host_clock;
        dosbox.bios.release_date = date("01/01/92");
        dosbox.bios.banner = "DOSBox 0.74 BIOS";
        dosbox.bios.post_repairs_century = false;
        dosbox.board.controller_resets = false;
        dosbox.dos_clock.sets_time = false;
        dosbox.dos_clock.rolls_at_midnight = false;
        dosbox.dos_clock.checks_month_length = false;
        // No POST: DOSBox's DOS first reads the clock after DOSBox's start-up
        // on the host, 0.5-0.6 s of wall time, which scripts/dosbox_run.sh's
        // ten-fold clock makes 5-6 s (scripts/boot.sh's real-rate one 1-2 s).
        dosbox.bios.post_time = std::chrono::seconds(6);

        Profile qemu;
        // The base of bochs and v86. Timings given here reach both copies unless they are set
        // again there, so a new QEMU figure also needs a decision for each of them.
        qemu.name = "qemu-seabios";
        qemu.models =
            "QEMU 7.2 with SeaBIOS 1.16 (Debian 12), measured: a century-aware chip that keeps a count of "
            "seconds (day of week from the date, full leap-year rule on century and year, 1900 has no 29 "
            "February; time held by SET is lost; UIP as QEMU sets it, the last 244 us of each second), 0x37 the "
            "same byte as 0x32; SeaBIOS copies the century at boot: INT 1Ah 04h reports the copy, 05h writes the "
            "century only into it";
        qemu.rtc.full_calendar = true;
        qemu.rtc.century_alias_37 = true;
        qemu.bios.release_date = date("06/23/99");
        qemu.bios.banner = "SeaBIOS 1.16 on QEMU 7.2";
        qemu.bios.post_repairs_century = false;
        qemu.bios.century_in_memory = true;
        // scripts/boot.sh's QEMU, timed by its instruction count (1.024 us an
        // instruction) with tests/dos/tscprobe.S (scripts/measure_emulators.sh):
        // DOS reads the chip 6.30 s after power-on and 6.36 s after the
        // restart's reset; each call of its video BIOS takes 139 us (CENTRIO.EXE
        // moves and reads the cursor some 1300 times for its first screen);
        // the floppy's DOS copies the screen out in 0.11 s at each key wait and
        // program end. What is left of a program's start, its file read: the
        // end clocks fit 0.04 s and 1 ms a KiB (0.02-0.05 s hold them).
        qemu.bios.post_time = std::chrono::milliseconds(6300);
        qemu.bios.restart_post_time = std::chrono::milliseconds(6360);
        qemu.bios.video_call_time = std::chrono::microseconds(139);
        qemu.board.instruction_time = std::chrono::nanoseconds(1024);
        qemu.dos.screen_copy_time = std::chrono::milliseconds(110);
        qemu.dos.load_time = std::chrono::milliseconds(40);
        qemu.dos.load_time_per_kib = std::chrono::milliseconds(1);

        Profile bochs = qemu;
        bochs.name = "bochs";
        bochs.models =
            "Bochs 2.7 with its own BIOS (Debian 12), measured with tests/dos/rtcprobe.S under TZ=UTC: a chip that "
            "keeps a count of seconds like QEMU's (full leap-year rule, 1900 has no 29 February, a bad date taken "
            "as the day it names, time held by SET lost, UIP never seen), 0x37 showing the century too, and a "
            "time written reading an hour earlier from its next update on; the BIOS keeps the century in the chip "
            "(INT 1Ah 04h reads it, 05h writes it) and POST leaves the chip's date alone";
        // The key for this field describes it as working together with the full calendar, which
        // this profile has from the copy of QEMU's.
        bochs.rtc.written_hour_early = true;
        // Its chip's next update comes 0.45 s after a time is written: the
        // end clocks of the comparison with Bochs fit it run by run, whatever
        // the key waits (0.25 to 0.5 s hold them), where whole-second
        // boundaries from power-on left DOS 0.7 s apart in some runs.
        bochs.rtc.update_after_write = std::chrono::milliseconds(450);
        bochs.bios.release_date = date("08/01/21");
        bochs.bios.banner = "Bochs 2.7 BIOS";
        // Undoes the value copied from QEMU's profile: here INT 1Ah works on the century in the
        // chip, not on a copy taken at boot.
        bochs.bios.century_in_memory = false;
        // scripts/boot.sh's Bochs, 4 million instructions a second, timed the
        // same way: DOS reads the chip 3.87 s after power-on and 3.85 s after a
        // restart; a video BIOS call takes 15 us, the screen's copy 22 ms, a
        // one-sector program's start 0.05 s. It times its drive, so a start
        // grows with the file (25 ms a KiB) and each file operation seeks
        // (30 ms): both fitted to the end clocks of the comparison runs.
        bochs.bios.post_time = std::chrono::milliseconds(3870);
        bochs.bios.restart_post_time = std::chrono::milliseconds(3850);
        bochs.bios.video_call_time = std::chrono::microseconds(15);
        bochs.board.instruction_time = std::chrono::nanoseconds(250);
        bochs.dos.screen_copy_time = std::chrono::milliseconds(22);
        bochs.dos.load_time = std::chrono::milliseconds(50);
        bochs.dos.load_time_per_kib = std::chrono::milliseconds(25);
        bochs.dos.file_op_time = std::chrono::milliseconds(30);
        // Booting the image, the floppy's DOS reads and writes the drive
        // itself: 5.5 ms a sector leaves the end clocks of three Bochs runs
        // within 0.66 s of the image's prediction (0.94 s over the folder);
        // 4.5 ms or 7 ms put one of them past a chip second's wait.
        bochs.bios.sector_time = std::chrono::microseconds(5500);

        Profile v86 = qemu;
        v86.name = "v86";
        v86.models =
            "v86 0.5.462 in Node with Debian's SeaBIOS 1.16.2, measured with tests/dos/rtcprobe.S: the chip shows "
            "the host's clock from the time it was started at and ignores every write to the time, the date, 0x32 "
            "and 0x37, with SET held too (SET never sticks); 0x37 shows the century as 0x32 does; the full "
            "leap-year rule; SeaBIOS copies the century at boot (INT 1Ah 04h reports the copy) and both the "
            "keyboard controller's reset and the jump to FFFF:0000 run its POST again";
        // The copy of QEMU's profile brought a chip with a full calendar of its own; this chip
        // shows the host's time instead, so full_calendar is cleared below. The century alias and
        // the BIOS's copy of the century in memory stay as copied.
        v86.rtc.kind = ChipKind::host_clock;
        v86.bios.banner = "SeaBIOS 1.16.2 on v86 0.5";
        v86.rtc.full_calendar = false;
        // scripts/boot.sh's v86: the DOS reads the chip as it was started.
        // Its machine time is the host's, so it keeps the stated 386's pace
        // and the starts it was held with before QEMU's figures were measured.
        v86.bios.post_time = std::chrono::seconds(0);
        // Without this the copy would keep QEMU's 6.36 s for restarts. With no value the setting
        // prints as "same", that is, as post_time, which is 0 here.
        v86.bios.restart_post_time.reset();
        v86.bios.video_call_time = MachineTime{0};
        // Read from a default BoardConfig rather than written as a number, so this profile follows
        // the default if that changes.
        v86.board.instruction_time = BoardConfig{}.instruction_time;
        v86.dos.screen_copy_time = MachineTime{0};
        v86.dos.load_time = std::chrono::milliseconds(20);
        v86.dos.load_time_per_kib = std::chrono::milliseconds(21);

        // The floppy's own DOS on DOSBox's BIOS (booted by its BOOT command):
        // DOSBox's chip and restart, a DOS that keeps its clock as DOS does.
        Profile dosbox_bios = dosbox;
        dosbox_bios.name = "dosbox-bios";
        dosbox_bios.models =
            "the test floppy booted with its own DOS on DOSBox 0.74's BIOS: DOSBox's chip (the host's time, writes "
            "ignored), no keyboard controller reset (the jump to FFFF:0000 restarts), and a DOS that sets its time, "
            "rolls its date at midnight and takes only real dates";
        // These three lines undo what the dosbox profile cleared for DOSBox's own DOS. The
        // host-clock chip and the missing controller reset stay, since they belong to the machine
        // and not to the DOS.
        dosbox_bios.dos_clock.sets_time = true;
        dosbox_bios.dos_clock.rolls_at_midnight = true;
        dosbox_bios.dos_clock.checks_month_length = true;
        // scripts/boot.sh's DOSBox at the real rate: the first boot reads the
        // chip as DOSBox starts, the restart (DOSBox quits and a new one is
        // started) about 10 s after the reset; 3 s a boot ends where its runs end.
        dosbox_bios.bios.post_time = std::chrono::seconds(3);

        Profile dosbox_x = dosbox;
        dosbox_x.name = "dosbox-x";
        dosbox_x.models =
            "DOSBox-X (npm emulators 8.4.2, its Node back end), measured with tests/dos/rtcprobe.S under its own "
            "DOS: it boots on 24 July 1998 with the host's time of day; its DOS sets date and time through to the "
            "chip, rolls its date at midnight and refuses 30 February; its chip counts register by register, "
            "takes writes with SET stopping it, rolls 1999 into 2000 with the century, shows 0x32 at 0x37 too "
            "and rolls 28 February to 1 March (2000 among those years); UIP never seen; the BIOS keeps the "
            "century in the chip (INT 1Ah 04h reads it, 05h writes it)";
        // Replaces the host-clock chip copied from dosbox; the chip fields set below describe this
        // one. post_repairs_century stays off and the release date stays that of dosbox.
        dosbox_x.rtc.kind = ChipKind::century_aware;
        dosbox_x.bios.banner = "DOSBox-X BIOS";
        dosbox_x.rtc.century_alias_37 = true;
        dosbox_x.rtc.year00_common = true;
        dosbox_x.board.controller_resets = true;
        dosbox_x.dos_clock.sets_time = true;
        dosbox_x.dos_clock.rolls_at_midnight = true;
        dosbox_x.dos_clock.checks_month_length = true;
        // scripts/boot.sh's DOSBox-X: its start in Node and each boot, under
        // the faked clock, before its DOS reads the chip.
        dosbox_x.bios.post_time = std::chrono::seconds(3);

        // This is the order in which profiles() gives them, and it differs from the order they are
        // built in. A profile built above but left out here cannot be found by name.
        return std::vector<Profile>{ready,   at_fix,      at_no_fix,    boot_fix,    ps2,     range_94,
                                    no_2000, set_no_2000, bios_no_leap, rtc_no_leap, no_leap, no_rtc,
                                    dosbox,  qemu,        bochs,        dosbox_bios, v86,     dosbox_x};
    }();
    return all;
}

// The values of "a|b|c" one by one; a form is its one value.
std::vector<std::string_view> listed(std::string_view values) {
    std::vector<std::string_view> all;
    for (std::size_t start = 0;;) {
        std::size_t bar = values.find('|', start);
        // For "yes|no" the first pass has start 0 and bar 3 and takes "yes"; the second has start
        // 4 and no bar, takes the rest, "no", and returns.
        all.push_back(values.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) return all;
        start = bar + 1;
    }
}

// "a|b|c" as "a, b or c".
std::string accepted(std::string_view values) {
    const auto all = listed(values);
    std::string text;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The last part gets " or " and those between get a comma:
        // "none|plain|century-aware|host-clock" becomes "none, plain, century-aware or
        // host-clock". A form without a bar, such as "0..60,same", comes out unchanged.
        if (i > 0) text += i + 1 == all.size() ? " or " : ", ";
        text += all[i];
    }
    return text;
}

// The index of `value` in the list, by exact comparison, so upper and lower case differ. The index
// carries the meaning: flags compare it with SetAt and choices turn it into the enumerator, so
// reordering a key's list changes what its words do.
std::optional<std::size_t> position(std::string_view values, std::string_view value) {
    auto all = listed(values);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == value) return i;
    return std::nullopt;
}

// MM/DD/YY naming a real day, the year read as 1980 to 2079.
bool real_bios_date(std::string_view v) {
    // The length has to be checked first, since the lines after it index up to v[7]. It also
    // guarantees the eight characters that the bios-date setting copies.
    if (v.size() != 8 || v[2] != '/' || v[5] != '/') return false;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
        if (v[i] < '0' || v[i] > '9') return false;
    auto two = [&](std::size_t at) { return (v[at] - '0') * 10 + (v[at + 1] - '0'); };
    int yy = two(6);
    // 80 to 99 become 1980 to 1999 and 00 to 79 become 2000 to 2079. "02/29/00" therefore passes,
    // as 2000 is a leap year, while "02/29/99" and "13/01/98" fail in ok().
    std::chrono::year_month_day ymd{std::chrono::year{yy >= 80 ? 1900 + yy : 2000 + yy},
                                    std::chrono::month{static_cast<unsigned>(two(0))},
                                    std::chrono::day{static_cast<unsigned>(two(3))}};
    return ymd.ok();
}

std::optional<std::uint8_t> byte_value(std::string_view v) {
    int base = 10;
    // Asking for more than two characters keeps "0x" alone from becoming an empty hex number; it
    // is parsed as decimal instead, stops at the x and is refused.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        v.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, base);
    // The value is parsed into a wider unsigned so that 256 or "0x100" is seen and refused here
    // instead of wrapping to 0 in the cast below.
    if (ec != std::errc{} || end != v.data() + v.size() || value > 0xFF || v.empty()) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Two digits with leading zero, as in "0x08", a spelling that byte_value reads back to the same
// number.
std::string hex_byte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Rows are made from a field of the profile (`Field`, a lambda giving it)
// and the key's list of values, so that a key's value, its parsing and its
// printing cannot drift apart.

// A flag: the value at `SetAt` in the list sets it, the other clears it.
template <auto Field, std::size_t SetAt>
bool parse_flag(const ProfileKey& k, Profile& p, std::string_view value) {
    auto at = position(k.values, value);
    if (!at) return false;
    Field(p) = *at == SetAt;
    return true;
}

template <auto Field, std::size_t SetAt>
std::string print_flag(const ProfileKey& k, const Profile& p) {
    return std::string(listed(k.values)[Field(p) ? SetAt : 1 - SetAt]);
}

template <auto Field, std::size_t SetAt = 0>
constexpr ProfileKey flag(std::string_view key, std::string_view values, std::string_view meaning) {
    return {key, values, meaning, parse_flag<Field, SetAt>, print_flag<Field, SetAt>};
}

// An enumeration whose values the list names in order.
template <auto Field>
bool parse_choice(const ProfileKey& k, Profile& p, std::string_view value) {
    auto at = position(k.values, value);
    if (!at) return false;
    Field(p) = static_cast<std::remove_cvref_t<decltype(Field(p))>>(*at);
    return true;
}

template <auto Field>
std::string print_choice(const ProfileKey& k, const Profile& p) {
    // at() is used because the field's value is the index: an enumerator that the list does not
    // name throws std::out_of_range instead of reading past the end.
    return std::string(listed(k.values).at(static_cast<std::size_t>(Field(p))));
}

template <auto Field>
constexpr ProfileKey choice(std::string_view key, std::string_view values, std::string_view meaning) {
    return {key, values, meaning, parse_choice<Field>, print_choice<Field>};
}

// One row for each setting: key, accepted values, meaning, parse and print. The order is that of
// every listing and of the keys named in an error. A parse function returns false without having
// changed the profile, and apply_setting turns that into the message. Rows are applied singly, so
// none may depend on another having been set before it.
constexpr ProfileKey keys[] = {choice < [](auto& p) -> auto& {return p.rtc.kind;
}
> ("chip", "none|plain|century-aware|host-clock",
   "the clock chip fitted; host-clock: an emulator's, showing the host's time and ignoring writes to it"),
    flag < [](auto& p) -> auto& {
    // The key asks whether the chip knows the leap day and the field says that it does not, hence
    // SetAt 1: "no" sets year00_common.
    return p.rtc.year00_common;
}
, 1 > ("chip-leap-2000", "yes|no", "whether the chip knows 29 February 2000"), flag < [](auto& p) -> auto& {
    // "full" is the second word, so SetAt 1 makes it the one that sets the flag; "counted" clears
    // it.
    return p.rtc.full_calendar;
}
,
    1 > ("chip-calendar", "counted|full",
         "counted: each register counts on by itself; full: a seconds count shown as a date (day of week from the "
         "date, full leap-year rule on century and year, a written date taken as the day it names)"),
    flag < [](auto& p) -> auto& {
    return p.rtc.century_alias_37;
}
> ("century-alias", "yes|no", "whether register 0x37 is the chip's century register under a second address"), flag < [
](auto& p) -> auto& {
    return p.rtc.written_hour_early;
}
> ("chip-hour-early", "yes|no",
   "whether a time written to the chip reads an hour earlier from its next update on (with chip-calendar=full)"),
    {"model", "0x00..0xFF", "BIOS model byte at F000:FFFE",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         // Decimal is taken as well as hex: "248" and "0xF8" give the same model byte, and both
         // print as "0xF8".
         auto b = byte_value(v);
         if (b) p.bios.model = *b;
         return b.has_value();
     },
     [](const ProfileKey&, const Profile& p) { return hex_byte(p.bios.model); }},
    {"bios-date", "MM/DD/YY", "BIOS release date at F000:FFF5",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         // Has to come before the copy, which reads eight characters from `v` without looking at
         // its length.
         if (!real_bios_date(v)) return false;
         std::copy_n(v.data(), p.bios.release_date.size(), p.bios.release_date.begin());
         return true;
     },
     [](const ProfileKey&, const Profile& p) {
         // The array holds eight characters and no terminating zero, so the length is passed
         // along.
         return std::string(p.bios.release_date.data(), p.bios.release_date.size());
     }},
    {"century-register", "0x32|0x37", "where the BIOS keeps the century",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         auto b = byte_value(v);
         // The number is compared, not the text, so a decimal spelling of one of the two registers
         // is accepted too. The test for a value comes first because `*b` may not be read without
         // one.
         if (!b || (*b != cmos::kCenturyAt && *b != cmos::kCenturyPs2)) return false;
         p.bios.century_register = *b;
         return true;
     },
     [](const ProfileKey&, const Profile& p) { return hex_byte(p.bios.century_register); }},
    flag < [](auto& p) -> auto& {
    return p.bios.post_repairs_century;
}
> ("post-repair", "yes|no", "whether POST repairs an invalid century"), flag < [](auto& p) -> auto& {
    // SetAt 1 makes "94-99" the restricting word; "any" clears the flag.
    return p.bios.post_only_94_to_99;
}
, 1 > ("post-years", "any|94-99", "the two-digit years POST takes; with 94-99 any other date becomes 1 January 1994"),
    {"post-time", "0..60", "seconds of machine time from power-on to the boot sector (POST), to the hundredth",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         auto t = hundredths_of_seconds(v);
         // The parser lets through up to 99.99, so the limit is set here: "60" passes and "60.01"
         // does not.
         if (!t || *t > std::chrono::seconds(60)) return false;
         p.bios.post_time = *t;
         return true;
     },
     [](const ProfileKey&, const Profile& p) { return seconds_in_hundredths(p.bios.post_time); }},
    {"restart-post-time", "0..60,same",
     "seconds of machine time the POST after a restart takes, to the hundredth (same: as post-time)",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         // Tested before the number, as the word would fail to parse. Clearing the optional,
         // rather than copying post_time into it, keeps the restart following post_time even when
         // that is set later.
         if (v == "same") {
             p.bios.restart_post_time.reset();
             return true;
         }
         auto t = hundredths_of_seconds(v);
         if (!t || *t > std::chrono::seconds(60)) return false;
         p.bios.restart_post_time = *t;
         return true;
     },
     [](const ProfileKey&, const Profile& p) {
         // A stored value prints as a number even if it equals post_time; "same" appears only when
         // no value is stored.
         return p.bios.restart_post_time ? seconds_in_hundredths(*p.bios.restart_post_time) : std::string("same");
     }},
    {"load-time", "0..60", "seconds of machine time DOS takes to start a program from the floppy, to the hundredth",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         auto t = hundredths_of_seconds(v);
         if (!t || *t > std::chrono::seconds(60)) return false;
         p.dos.load_time = *t;
         return true;
     },
     [](const ProfileKey&, const Profile& p) { return seconds_in_hundredths(p.dos.load_time); }},
    {"file-op-ms", "0..1000", "milliseconds of machine time each file operation on the floppy takes",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         auto ms = milliseconds_up_to_1000(v);
         if (!ms) return false;
         p.dos.file_op_time = *ms;
         return true;
     },
     [](const ProfileKey&, const Profile& p) {
         return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(p.dos.file_op_time).count());
     }},
    {"video-call-us", "0..10000", "microseconds of machine time each call of the video BIOS (INT 10h) takes",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         unsigned us = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), us);
         // An empty text and a number too large for unsigned both show up in `ec`, and trailing
         // text in `end`; only then is the range looked at. 0 is allowed and makes the calls take
         // no time.
         if (ec != std::errc{} || end != v.data() + v.size() || us > 10000) return false;
         p.bios.video_call_time = std::chrono::microseconds(us);
         return true;
     },
     [](const ProfileKey&, const Profile& p) { return std::to_string(p.bios.video_call_time.count()); }},
    {"sector-us", "0..100000",
     "microseconds of machine time each diskette sector read, written or verified through INT 13h takes (a "
     "booted image's DOS)",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         unsigned us = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), us);
         if (ec != std::errc{} || end != v.data() + v.size() || us > 100000) return false;
         p.bios.sector_time = std::chrono::microseconds(us);
         return true;
     },
     [](const ProfileKey&, const Profile& p) {
         // The cast names the unit that is printed, so the number is in microseconds, as the key
         // reads it, whatever unit MachineTime counts in.
         return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(p.bios.sector_time).count());
     }},
    {"chip-update-after-write-ms", "0..1000",
     "milliseconds from a write of the chip's time to its next update (0: updates stay whole seconds from "
     "power-on)",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         auto ms = milliseconds_up_to_1000(v);
         if (!ms) return false;
         p.rtc.update_after_write = *ms;
         return true;
     },
     [](const ProfileKey&, const Profile& p) {
         return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(p.rtc.update_after_write).count());
     }},
    {"screen-copy-ms", "0..1000",
     "milliseconds of machine time DOS takes to copy the screen to a harness's debug console, at each key wait "
     "and as each program ends",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         auto ms = milliseconds_up_to_1000(v);
         if (!ms) return false;
         p.dos.screen_copy_time = *ms;
         return true;
     },
     [](const ProfileKey&, const Profile& p) {
         return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(p.dos.screen_copy_time).count());
     }},
    {"instruction-ns", "1..100000", "nanoseconds of machine time the processor takes for an instruction, on average",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         unsigned ns = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ns);
         // Unlike the other times, 0 is refused, so an accepted setting has every instruction move
         // the machine's time on.
         if (ec != std::errc{} || end != v.data() + v.size() || ns < 1 || ns > 100000) return false;
         p.board.instruction_time = std::chrono::nanoseconds(ns);
         return true;
     },
     [](const ProfileKey&, const Profile& p) { return std::to_string(p.board.instruction_time.count()); }},
    {"load-ms-per-kib", "0..1000", "milliseconds more that starting a program takes for each KiB of its file",
     [](const ProfileKey&, Profile& p, std::string_view v) {
         auto ms = milliseconds_up_to_1000(v);
         if (!ms) return false;
         p.dos.load_time_per_kib = *ms;
         return true;
     },
     [](const ProfileKey&, const Profile& p) {
         return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(p.dos.load_time_per_kib).count());
     }},
    flag < [](auto& p) -> auto& {
    return p.bios.sets_2000;
}
> ("bios-sets-2000", "yes|no", "whether the BIOS date service (INT 1Ah 05h) writes dates from 2000 on"), flag < [
](auto& p) -> auto& {
    return p.dos.century_fix_installed;
}
> ("boot-fix", "yes|no", "whether the boot-time century fix is installed"), flag < [](auto& p) -> auto& {
    // SetAt 1 ties the flag to "memory"; the qemu-seabios profile sets it and bochs clears it
    // again.
    return p.bios.century_in_memory;
}
,
    1 > ("bios-century", "chip|memory",
         "where INT 1Ah keeps the century: in the chip, or in a copy taken at boot (04h reports it, 05h writes only "
         "it)"),
    flag < [](auto& p) -> auto& {
    return p.board.controller_resets;
}
> ("kbc-reset", "yes|no",
   "whether the keyboard controller's reset command restarts the PC (else RESET.COM's jump does)"),
    flag < [](auto& p) -> auto& {
    // "dead" is the second word and sets the flag; "good" clears it.
    return p.rtc.battery_dead;
}
, 1 > ("battery", "good|dead", "the clock chip's battery: a dead one loses the time and CMOS RAM at a power cut"),
    choice < [](auto& p) -> auto& {
    // The words stand for the display's enumerators by position: "colour" is 0, "mono" 1 and
    // "cga40" 2.
    return p.video.display;
}
> ("display", "colour|mono|cga40",
   "the display: a colour adapter in 80x25 text (memory at B800), a monochrome one (MDA or Hercules: mode 7, "
   "memory at B000, attributes normal, bright, reverse and underline), or a colour one that boots into 40x25 "
   "text (mode 1)"),
    flag < [](auto& p) -> auto& {
    return p.dos_clock.reaches_2000;
}
> ("dos-reaches-2000", "yes|no", "whether the DOS date rolls into 2000"), flag < [](auto& p) -> auto& {
    return p.dos_clock.leap_2000;
}
> ("dos-leap-2000", "yes|no", "whether the DOS date rolls to 29 February 2000"), flag < [](auto& p) -> auto& {
    return p.dos_clock.accepts_29_feb_2000;
}
> ("dos-accepts-29feb", "yes|no", "whether DOS takes 29 February 2000 set by hand"), flag < [](auto& p) -> auto& {
    return p.dos_clock.sets_time;
}
> ("dos-sets-time", "yes|no", "whether DOS sets its time (no: a set time answers success and changes nothing)"),
    flag < [](auto& p) -> auto& {
    return p.dos_clock.rolls_at_midnight;
}
> ("dos-midnight", "yes|no", "whether the DOS date rolls on at midnight (no: the time of day reads on past 24:00)"),
    flag < [](auto& p) -> auto& {
    // The field says that the clock passes midnight and the key asks whether it stops, so the
    // first word, "no", sets the field and "at-midnight" clears it.
    return p.dos_clock.passes_midnight;
}
> ("dos-clock-stops", "no|at-midnight",
   "at-midnight: the DOS clock stands still at 23:59:59.94, as a DOS that waits for the BIOS's midnight flag "
   "does when the BIOS tick count runs past a day's ticks without it"),
    flag < [](auto& p) -> auto& {
    // The first word, "calendar", sets the check; "loose" clears it.
    return p.dos_clock.checks_month_length;
}
> ("dos-date-check", "calendar|loose",
   "the dates DOS takes: real ones of 1980-2099, or any year from 1980 with day 1-31"),
    flag < [](auto& p) -> auto& {
    // The list starts with "off", so SetAt 1 is needed for "on" to set the default.
    return p.dos.break_default;
}
,
    1 > ("break", "off|on",
         "DOS's BREAK: off checks for Ctrl-C and Ctrl-Break only at character input and output, on at every call"),
};

}  // namespace

// The span points into the static table, so it stays valid after the call, and callers can read
// the profiles through it but not change them.
std::span<const Profile> profiles() { return table(); }

// Gives a copy, so settings applied to it leave the table as it was. The name must match exactly;
// an unknown one gives nullopt, which the caller has to report.
std::optional<Profile> find_profile(std::string_view name) {
    for (const Profile& p : table())
        if (p.name == name) return p;
    return std::nullopt;
}

std::vector<std::string_view> ProfileKey::choices() const {
    // A list without a bar is a form or a range, such as "MM/DD/YY" or "0..60", and has no words
    // to choose from, so the result is empty. "0x32|0x37" gives its two values.
    if (values.find('|') == std::string_view::npos) return {};
    return listed(values);
}

std::span<const ProfileKey> profile_keys() { return keys; }

// Nullopt means success; a string is the reason for refusal, and the profile is then unchanged.
// Settings applied one after another build up on the same profile, and for a key given twice the
// later value stands.
std::optional<std::string> apply_setting(Profile& p, std::string_view setting) {
    // Splits at the first '=', so a further one belongs to the value, which then has to pass the
    // key's own parser. "=x" has an empty key and ends in the unknown-key message.
    std::size_t eq = setting.find('=');
    if (eq == std::string_view::npos) return "expected KEY=VALUE, got '" + std::string(setting) + "'";
    std::string_view key = setting.substr(0, eq);
    std::string_view value = setting.substr(eq + 1);
    for (const ProfileKey& k : keys) {
        if (k.key != key) continue;
        if (k.parse(k, p, value)) return std::nullopt;
        // The date is singled out because its form alone would not explain why "02/30/98" is
        // refused; other keys show their list or range through accepted().
        return "bad value '" + std::string(value) + "' for " + std::string(key) + "; it takes " +
               (k.values == "MM/DD/YY" ? std::string("a real date MM/DD/YY") : accepted(k.values));
    }
    std::string names;
    // Collected from the table itself, so a new row appears in the message without further work.
    // The separator goes before each name except the first.
    for (const ProfileKey& k : keys) names += (names.empty() ? "" : ", ") + std::string(k.key);
    return "unknown key '" + std::string(key) + "'; the keys are " + names;
}

// Covers every row in table order, including values still at their defaults, and returns strings
// of its own that do not depend on `p` afterwards.
std::vector<std::pair<std::string, std::string>> settings_of(const Profile& p) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const ProfileKey& k : keys) all.emplace_back(k.key, k.print(k, p));
    return all;
}

// Each text has the form apply_setting takes, for example "post-time=6.30", so the list can be
// applied to another profile. Only what has a key is carried: name, models and banner are not, and
// times are cut to the unit their key prints.
std::vector<std::string> setting_texts(const Profile& p) {
    std::vector<std::string> texts;
    for (const auto& [key, value] : settings_of(p)) texts.push_back(key + "=" + value);
    return texts;
}

// One line with single spaces between the settings. No key or accepted value contains a space, so
// the parts remain distinguishable.
std::string describe(const Profile& p) {
    std::string text;
    for (const auto& [key, value] : settings_of(p)) text += (text.empty() ? "" : " ") + key + "=" + value;
    return text;
}

}  // namespace machine
