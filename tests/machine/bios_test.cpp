// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

#include "pc/machine.h"
#include "platform/ports.h"
#include "dos/clock_and_chip.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TestMachine;
namespace cmos = machine::cmos;

// Dates and times are set through DOS and the simulated chip's registers are read back, to see
// what the BIOS passed on; a last test checks the identification bytes in ROM. The clock tests
// start the chip by hand with rtc_power_on and give DOS a matching date with set_dos, since no
// profile or POST does it for them. A register read takes two steps in a fixed order: select the
// address, then read, as the read returns whatever was selected last. Values come back as BCD.
std::uint8_t chip_register(machine::Machine& m, std::uint8_t reg) {
    machine::rtc_select(m.rtc, reg, machine::now(m.clock));
    return machine::rtc_read(m.rtc, machine::now(m.clock));
}

TEST(Bios, DosDateAndTimeReachTheChipWithTheCenturyWhereTheBiosKeepsIt) {
    for (std::uint8_t own : {cmos::kCenturyAt, cmos::kCenturyPs2}) {
        SCOPED_TRACE(::testing::Message() << "century at " << int{own});
        std::uint8_t other = own == cmos::kCenturyAt ? cmos::kCenturyPs2 : cmos::kCenturyAt;
        TestMachine tm;
        machine::Machine& m = tm.pc();
        m.bios.config.century_register = own;
        m.rtc.config.kind = machine::ChipKind::plain;
        machine::rtc_power_on(m.rtc, std::chrono::sys_days{1999y / 6 / 15} + 10h, own, machine::now(m.clock));
        // A marker in the address this BIOS does not use; it must survive the date being set.
        machine::rtc_write_register(m.rtc, other, 0x55, machine::now(m.clock));
        tm.set_dos(1999, 6, 15, 10, 0, 0, 0);

        // Puts the chip 300 ms into a second. Setting the time must not restart that second, so
        // the 700 ms further down complete it.
        machine::advance(m.clock, 300ms);
        ASSERT_TRUE(machine::dos_set_date(m, {2000, 2, 28}));
        ASSERT_TRUE(machine::dos_set_time(m, {23, 59, 59, 90}));

        EXPECT_EQ(chip_register(m, cmos::kDayOfMonth), 0x28);
        EXPECT_EQ(chip_register(m, cmos::kMonth), 0x02);
        EXPECT_EQ(chip_register(m, cmos::kYear), 0x00);
        EXPECT_EQ(chip_register(m, own), 0x20);
        EXPECT_EQ(chip_register(m, other), 0x55);
        // The weekday is written along with the date, counted from Sunday as 1.
        EXPECT_EQ(chip_register(m, cmos::kDayOfWeek), 2);  // a Monday
        EXPECT_EQ(chip_register(m, cmos::kHours), 0x23);
        EXPECT_EQ(chip_register(m, cmos::kMinutes), 0x59);
        EXPECT_EQ(chip_register(m, cmos::kSeconds), 0x59);
        EXPECT_EQ(chip_register(m, cmos::kStatusB), cmos::kHour24);  // SET released

        machine::advance(m.clock, 700ms);  // the chip's own second ends
        machine::RtcDateTime t = machine::rtc_read_datetime(m.rtc, own, machine::now(m.clock));
        EXPECT_TRUE(t.valid);
        // The decoded reading is binary, so the century is 20 here where the raw register held
        // 0x20.
        EXPECT_EQ(t.century, 20);
        EXPECT_EQ(t.month, 2);
        EXPECT_EQ(t.day, 29);
        EXPECT_EQ(t.hour, 0);
    }
}

TEST(Bios, RefusedDosDateLeavesTheChipAlone) {
    TestMachine tm;
    machine::Machine& m = tm.pc();
    machine::rtc_power_on(m.rtc, std::chrono::sys_days{1999y / 6 / 15}, 0x32, machine::now(m.clock));
    tm.set_dos(1999, 6, 15, 0, 0, 0, 0);
    // DOS itself turns the date down under this rule, so nothing may be handed on to the BIOS.
    m.dos_clock.rules.accepts_29_feb_2000 = false;
    EXPECT_FALSE(machine::dos_set_date(m, {2000, 2, 29}));
    EXPECT_EQ(chip_register(m, cmos::kDayOfMonth), 0x15);
    EXPECT_EQ(chip_register(m, cmos::kYear), 0x99);
}

TEST(Bios, IdentificationBytesAtTheTopOfTheFirstMegabyte) {
    TestMachine tm;
    // The model and date have to be in place before bios_install_rom, which builds the ROM bytes
    // from them.
    tm.pc().bios.config.model = machine::kModelPs2Model80;
    std::memcpy(tm.pc().bios.config.release_date.data(), "02/13/87", 8);
    machine::bios_install_rom(tm.pc());
    std::array<std::uint8_t, 12> bytes{};
    dos::movedata(0xFFF0, 0xF4, bytes.data(), bytes.size());  // 0xFFFF4 .. 0xFFFFF
    // The reset vector's far jump ends at 0xFFFF4; the date follows it.
    const std::array<std::uint8_t, 12> expected = {0xF0, '0', '2', '/', '1', '3', '/', '8', '7', 0xFF, 0xF8, 0xFF};
    // The bytes start at 0xFFFF4, so the model byte 0xF8, at index 10, lands on 0xFFFFE.
    EXPECT_EQ(bytes, expected);
}

}  // namespace
