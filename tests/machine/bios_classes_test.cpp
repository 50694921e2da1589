// SPDX-License-Identifier: MIT
// Rollover faults of real PCs beyond the classic ones, through the PC's
// interface: a self test that takes only the years 94-99, a date service
// that refuses dates from 2000 on, and the boot-time century fix.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bios/services.h"
#include "pc/boot.h"
#include "dos/clock_and_chip.h"
#include "support.h"

namespace {

using namespace std::chrono;
using machine::pair;
using machine::Registers;
using testing_support::TestMachine;
namespace cmos = machine::cmos;

// Simulated PCs are powered on from named profiles at one fixed moment, and the date and time
// their BIOS, clock chip and DOS hold are then compared. A test powers on first, because that
// loads the chip with the start time; it then overwrites the chip's date or DOS's, runs POST where
// the boot path matters, and reads back. Readings come through INT 1Ah, straight from chip
// registers, or from DOS's own clock, so a disagreement between the three is visible. The clock is
// virtual and moves by explicit advances or by the time POST takes.
const machine::TrueTime kJune15 =
    machine::TrueTime{sys_days{year{1999} / 6 / 15}} + hours{10} + minutes{20} + seconds{30};

// Works on a copy of the named profile, so a setting made for one test does not leak into another.
// apply_setting returns an error when it rejects a setting, hence EXPECT_FALSE for success; the
// rejected text is printed.
machine::Profile profile(const char* name, std::vector<std::string> settings = {}) {
    machine::Profile p = *machine::find_profile(name);
    for (const std::string& s : settings) EXPECT_FALSE(machine::apply_setting(p, s)) << s;
    return p;
}

// Returns the raw register, bypassing INT 1Ah, so values are in the chip's own coding: BCD for
// dates, and 1 for Sunday up to 7 for Saturday for the weekday.
std::uint8_t chip(TestMachine& tm, std::uint8_t reg) {
    return machine::rtc_read_register(tm.pc().rtc, reg, machine::now(tm.pc().clock));
}

// Writes the four date bytes as given, without checking them, so impossible dates such as month
// 0x13 can be planted. The time of day and the weekday register keep what power-on gave them. The
// century's address is a parameter because it differs between profiles.
void put_chip_date(TestMachine& tm, std::uint8_t century_register, std::uint8_t century, std::uint8_t yy,
                   std::uint8_t month, std::uint8_t day) {
    // One instant serves all four writes, so the chip cannot tick between them and alter a
    // half-written date.
    machine::MachineTime t = machine::now(tm.pc().clock);
    machine::rtc_write_register(tm.pc().rtc, century_register, century, t);
    machine::rtc_write_register(tm.pc().rtc, cmos::kYear, yy, t);
    machine::rtc_write_register(tm.pc().rtc, cmos::kMonth, month, t);
    machine::rtc_write_register(tm.pc().rtc, cmos::kDayOfMonth, day, t);
}

Registers int1a(TestMachine& tm, std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    // A marker value: a service that disturbs BX shows up when the caller compares it with 0x1234.
    r.bx = 0x1234;
    r.cx = cx;
    r.dx = dx;
    machine::bios_int1a(tm.pc(), r);
    return r;
}

TEST(BiosSetNo2000, DateServiceRefusesDatesFrom2000OnAndLeavesTheChip) {
    struct Case {
        const char* machine;
        std::uint16_t cx, dx;  // century:year, month:day in BCD
        bool refused;
    };
    const Case cases[] = {
        {"bios-set-no-2000", 0x1999, 0x1231, false},
        {"bios-set-no-2000", 0x1900, 0x0101, false},  // the four-digit year counts, not the two-digit one
        {"bios-set-no-2000", 0x2000, 0x0228, true},
        {"bios-set-no-2000", 0x2099, 0x1231, true},
        {"y2k-ready", 0x2000, 0x0228, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.machine << " " << std::hex << c.cx << " " << c.dx);
        // A fresh machine for each row, so that a date accepted by one row cannot pass for the
        // untouched start date in the next.
        TestMachine tm;
        machine::power_on(tm.pc(), profile(c.machine), kJune15, machine::Speed::virtual_time);
        Registers r = int1a(tm, 0x0500, c.cx, c.dx);
        EXPECT_EQ(r.carry, c.refused);
        // Refusal is reported through the carry flag alone; the registers come back as they went
        // in, whether the date was taken or not.
        EXPECT_EQ(r.ax, 0x0500);
        EXPECT_EQ(r.bx, 0x1234);
        EXPECT_EQ(r.cx, c.cx);
        EXPECT_EQ(r.dx, c.dx);
        Registers date = int1a(tm, 0x0400);
        EXPECT_FALSE(date.carry);
        // Reading back tells a real refusal from one that sets carry but writes anyway: after
        // 0x2000/0x0228 is refused the chip must still give 0x1999/0x0615.
        EXPECT_EQ(date.cx, c.refused ? 0x1999 : c.cx);
        EXPECT_EQ(date.dx, c.refused ? 0x0615 : c.dx);
        if (c.refused) {
            EXPECT_EQ(chip(tm, cmos::kDayOfWeek), 3);  // still 15 June 1999, a Tuesday
        }
    }
}

TEST(BiosSetNo2000, DosKeepsItsOwnDateAndTheChipStillRollsOverByItself) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("bios-set-no-2000"), kJune15, machine::Speed::virtual_time);
    tm.set_dos(1999, 6, 15, 10, 20, 30, 0);
    // DOS reports success although the BIOS turns the date down, so from here DOS says 2000 while
    // the chip says 1999.
    ASSERT_TRUE(machine::dos_set_date(tm.pc(), {2000, 2, 28}));
    EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, machine::now(tm.pc().clock)), (machine::DosDate{2000, 2, 28}));
    EXPECT_EQ(int1a(tm, 0x0400).cx, 0x1999);

    // A date in 1999 is accepted by the BIOS, which brings chip and DOS together again before the
    // rollover is tried.
    ASSERT_TRUE(machine::dos_set_date(tm.pc(), {1999, 12, 31}));
    ASSERT_TRUE(machine::dos_set_time(tm.pc(), {23, 59, 59, 0}));
    // Two seconds from 23:59:59 pass midnight whatever fraction of the current second had already
    // elapsed.
    machine::advance(tm.pc().clock, seconds(2));
    Registers date = int1a(tm, 0x0400);
    EXPECT_EQ(date.cx, 0x2000);
    EXPECT_EQ(date.dx, 0x0101);
}

// POST on a chip that holds a given date at 10:20:30; the self test takes 6 s.
TEST(BiosRange94, PostTakesOnlyYears94To99AndOtherwiseStartsFrom1January1994) {
    struct Case {
        std::uint8_t century, yy, month, day;
        // True when POST leaves the planted date alone, false when it replaces it with 1 January
        // 1994.
        bool kept;
    };
    // The rejected rows differ in kind: years outside the range, 29 February in 1997, which is no
    // leap year, a year byte 0x9A that is not BCD, and month 0x13. The row for 29 February 1996
    // shows that a real leap day passes.
    const Case cases[] = {
        {0x19, 0x99, 0x12, 0x31, true},  {0x19, 0x94, 0x01, 0x01, true},
        {0x19, 0x94, 0x12, 0x31, true},  // 94 kept on a day the default cannot stand for
        {0x20, 0x95, 0x06, 0x01, true},  // the century byte is not looked at
        {0x19, 0x96, 0x02, 0x29, true},  {0x19, 0x00, 0x01, 0x01, false},  // a plain chip after the rollover
        {0x20, 0x00, 0x01, 0x01, false},                                   // a century-aware one
        {0x19, 0x93, 0x12, 0x31, false}, {0x19, 0x97, 0x02, 0x29, false},
        {0x19, 0x9A, 0x01, 0x01, false}, {0x19, 0x99, 0x13, 0x01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << int{c.century} << int{c.yy} << "-" << int{c.month} << "-" << int{c.day});
        TestMachine tm;
        machine::power_on(tm.pc(), profile("bios-range-94"), kJune15, machine::Speed::virtual_time);
        put_chip_date(tm, cmos::kCenturyAt, c.century, c.yy, c.month, c.day);
        testing_support::post(tm.pc());

        Registers date = int1a(tm, 0x0400);
        // pair puts its first byte high: 0x19 and 0x99 give 0x1999, the form in which the date
        // service returns CX.
        EXPECT_EQ(date.cx, c.kept ? pair(c.century, c.yy) : 0x1994);
        EXPECT_EQ(date.dx, c.kept ? pair(c.month, c.day) : 0x0101);
        Registers time = int1a(tm, 0x0200);
        // The time survives even when the date is replaced: 10:20:30 plus the six seconds of POST
        // is 10:20:36.
        EXPECT_EQ(time.cx, 0x1020);
        EXPECT_EQ(time.dh(), 0x36);
        // The weekday is checked just for replaced dates, because put_chip_date does not set it
        // and a kept date would show the one from power-on.
        if (!c.kept) {
            EXPECT_EQ(chip(tm, cmos::kDayOfWeek), 7);  // a Saturday
            EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, machine::now(tm.pc().clock)),
                      (machine::DosDate{1994, 1, 1}));
        }
    }
}

// The same chip contents that the default profile replaces with 1994 stay at 1900 here, which ties
// the fallback to the year check and to nothing else in the profile.
TEST(BiosRange94, AnyYearSettingLeavesTheRolledOverChipAlone) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("bios-range-94", {"post-years=any"}), kJune15, machine::Speed::virtual_time);
    put_chip_date(tm, cmos::kCenturyAt, 0x19, 0x00, 0x01, 0x01);
    testing_support::post(tm.pc());
    EXPECT_EQ(int1a(tm, 0x0400).cx, 0x1900);
}

// Each boot before DOS reads its date: POST, then the fix when installed.
TEST(BootFix, WritesCentury20WhereTheProfileKeepsItWhenTheChipSays19BelowYear80) {
    struct Case {
        const char* machine;
        std::vector<std::string> settings;
        std::uint8_t century, yy;
        std::uint8_t century_after;
        machine::DosDate dos;
    };
    // Years 00 to 79 with century 19 are moved to century 20, so 79 becomes 2079 and 80 stays
    // 1980. Without the fix, DOS cannot use 1900 and starts on 4 January 1980. The ps2 row turns
    // off the self test's own repair, so that the result is the fix's work.
    const Case cases[] = {
        {"at-no-fix", {"boot-fix=yes"}, 0x19, 0x00, 0x20, {2000, 1, 1}},
        {"at-boot-fix", {}, 0x19, 0x00, 0x20, {2000, 1, 1}},
        {"at-no-fix", {}, 0x19, 0x00, 0x19, {1980, 1, 4}},
        {"at-boot-fix", {}, 0x19, 0x79, 0x20, {2079, 1, 1}},
        {"at-boot-fix", {}, 0x19, 0x80, 0x19, {1980, 1, 1}},
        {"at-boot-fix", {}, 0x20, 0x00, 0x20, {2000, 1, 1}},
        {"ps2", {"post-repair=no", "boot-fix=yes"}, 0x19, 0x00, 0x20, {2000, 1, 1}},
        // The self test has already put the date back to 1994: nothing is left to fix.
        {"bios-range-94", {"boot-fix=yes"}, 0x19, 0x00, 0x19, {1994, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.machine << " " << std::hex << int{c.century} << int{c.yy});
        TestMachine tm;
        machine::Profile p = profile(c.machine, c.settings);
        machine::power_on(tm.pc(), p, kJune15, machine::Speed::virtual_time);
        // Picks the century address this profile does not use and marks it with 0x55, to catch a
        // fix that writes to the wrong place.
        std::uint8_t other = p.bios.century_register == cmos::kCenturyAt ? cmos::kCenturyPs2 : cmos::kCenturyAt;
        machine::rtc_write_register(tm.pc().rtc, other, 0x55, machine::now(tm.pc().clock));
        put_chip_date(tm, p.bios.century_register, c.century, c.yy, 0x01, 0x01);
        testing_support::post(tm.pc());
        EXPECT_EQ(chip(tm, p.bios.century_register), c.century_after);
        EXPECT_EQ(chip(tm, other), 0x55);
        // DOS showing the corrected year proves the order: the fix has to write the chip before
        // DOS reads its date.
        EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, machine::now(tm.pc().clock)), c.dos);
    }
}

TEST(BootFix, ReachesTheChipThroughThePorts) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("at-boot-fix"), kJune15, machine::Speed::virtual_time);
    put_chip_date(tm, cmos::kCenturyAt, 0x19, 0x00, 0x01, 0x01);
    testing_support::post(tm.pc());
    const machine::PortTrace& ports = tm.pc().ports;
    // Stops the test here if too few selects were recorded, since the indices below subtract up to
    // three from the count.
    ASSERT_GE(ports.count, 3u);
    // The last selects: the century and the year read, then the century written.
    EXPECT_EQ(ports.selects[ports.count - 3], cmos::kCenturyAt);
    EXPECT_EQ(ports.selects[ports.count - 2], cmos::kYear);
    EXPECT_EQ(ports.selects[ports.count - 1], cmos::kCenturyAt);
}

// With no chip to read, the installed fix must neither fail the boot nor supply a date of its own.
TEST(BootFix, NoClockChipLeavesDosOn4January1980) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("no-rtc", {"boot-fix=yes"}), kJune15, machine::Speed::virtual_time);
    testing_support::post(tm.pc());
    EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, machine::now(tm.pc().clock)), (machine::DosDate{1980, 1, 4}));
}

TEST(Profiles, NewKeysTakeTheirValuesAndNameBadOnes) {
    machine::Profile p = profile("y2k-ready", {"post-years=94-99", "bios-sets-2000=no", "boot-fix=yes"});
    EXPECT_TRUE(p.bios.post_only_94_to_99);
    EXPECT_FALSE(p.bios.sets_2000);
    EXPECT_TRUE(p.dos.century_fix_installed);
    // A later setting replaces an earlier one, so the flag turned on above goes off again.
    EXPECT_FALSE(machine::apply_setting(p, "post-years=any"));
    EXPECT_FALSE(p.bios.post_only_94_to_99);
    // The values must match exactly: another range, an empty value, and 1 or on in place of yes
    // are each rejected with an error.
    for (const char* bad : {"post-years=90-99", "post-years=", "bios-sets-2000=1", "boot-fix=on"})
        EXPECT_TRUE(machine::apply_setting(p, bad)) << bad;
}

}  // namespace
