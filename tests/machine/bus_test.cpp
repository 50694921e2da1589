// SPDX-License-Identifier: MIT
// The I/O bus and the BIOS services, driven as a CPU drives them.
#include <gtest/gtest.h>

#include "bios/services.h"
#include "pc/boot.h"
#include "hw/bus.h"
#include "hw/costs.h"
#include "support.h"

namespace {

using machine::Halt;
using machine::io_in;
using machine::io_out;
using machine::pair;
using machine::Registers;
using testing_support::TestMachine;

// Drives the machine through port accesses and BIOS calls, then checks the registers handed back
// and the state left behind: video, memory, clock, port trace and halt. Tests that depend on the
// clock chip first power on a named profile at a fixed noon on virtual time; the others use a
// fresh TestMachine. The services answer in the same Registers they are given, so AX is loaded
// again before each call.
machine::TrueTime noon() {
    return machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 1}} + std::chrono::hours{12};
}

TEST(Bus, NmiBitIsNotPartOfTheChipIndexAndIsTraced) {
    TestMachine tm;
    machine::power_on(tm.pc(), *machine::find_profile("y2k-ready"), noon(), machine::Speed::virtual_time);
    io_out(tm.pc(), 0x70, 0x09);
    std::uint8_t plain = io_in(tm.pc(), 0x71);
    // 0x89 must select register 9 again: bit 7 is masked off, and the year still reads as BCD 0x99
    // for 1999.
    io_out(tm.pc(), 0x70, 0x80 | 0x09);
    EXPECT_EQ(io_in(tm.pc(), 0x71), plain);
    EXPECT_EQ(plain, 0x99);
    // Only the two writes to 0x70 count as selects, not the reads of 0x71. The assertion also
    // guards the index below.
    ASSERT_EQ(tm.pc().ports.count, 2u);
    EXPECT_EQ(tm.pc().ports.selects[1], 0x09);
}

TEST(Bus, UnassignedPortsAndAMissingChipReadFF) {
    TestMachine tm;
    machine::Profile p = *machine::find_profile("no-rtc");
    machine::power_on(tm.pc(), p, noon(), machine::Speed::virtual_time);
    for (std::uint16_t port : {0x71, 0x80, 0x378, 0x3F8, 0x60}) EXPECT_EQ(io_in(tm.pc(), port), 0xFF) << port;
    io_out(tm.pc(), 0x378, 0x55);
    EXPECT_EQ(tm.pc().halt, Halt::none);
}

TEST(Bus, KeyboardControllerPulsesResetOnlyForFE) {
    TestMachine tm;
    EXPECT_EQ(io_in(tm.pc(), 0x64) & 0x02, 0) << "input buffer empty: a command can be sent";
    io_out(tm.pc(), 0x64, 0xD1);
    EXPECT_EQ(tm.pc().halt, Halt::none);
    io_out(tm.pc(), 0x64, 0xFE);
    EXPECT_EQ(tm.pc().halt, Halt::restart);
}

TEST(Bus, EachAccessCostsMachineTime) {
    TestMachine tm;
    machine::MachineTime before = machine::now(tm.pc().clock);
    io_in(tm.pc(), 0x71);
    io_out(tm.pc(), 0x70, 0);
    // One read and one write, compared exactly: host time leaking into the clock would break the
    // equality.
    EXPECT_EQ(machine::now(tm.pc().clock) - before, 2 * machine::kPortAccessCost);
}

// Takes the registers by value, so the caller's copy keeps its inputs unless the result is
// assigned back.
Registers call10(TestMachine& tm, Registers r) {
    machine::bios_int10(tm.pc(), r);
    return r;
}

TEST(Int10, CursorLivesInTheCrtcAndTheBiosDataArea) {
    TestMachine tm;
    Registers r;
    r.ax = pair(0x02, 0);
    r.dx = pair(24, 79);
    call10(tm, r);
    EXPECT_EQ(tm.pc().video.cursor_x, 79);
    EXPECT_EQ(tm.pc().video.cursor_y, 24);
    // The BIOS data area holds the column first, then the row, as DL and DH do.
    EXPECT_EQ(tm.pc().memory.ram[0x450], 79);
    EXPECT_EQ(tm.pc().memory.ram[0x451], 24);
    r.ax = pair(0x01, 0);
    r.cx = machine::kCursorHiddenLines;
    call10(tm, r);
    EXPECT_EQ(tm.pc().video.cursor_shape, machine::CursorShape::hidden);
    r.ax = pair(0x03, 0);
    r = call10(tm, r);
    EXPECT_EQ(r.dx, pair(24, 79));
    EXPECT_EQ(r.cx, machine::kCursorHiddenLines);
    // A character at the last cell scrolls the screen by teletype.
    r.ax = pair(0x0E, 'Z');
    call10(tm, r);
    EXPECT_EQ(tm.row(24).substr(79, 1), "Z");
    // The cursor wraps to column 0 but stays on row 24, the last one.
    EXPECT_EQ(tm.pc().video.cursor_x, 0);
    EXPECT_EQ(tm.pc().video.cursor_y, 24);
}

TEST(Int16, ExtendedKeysComeWithTheirScanCodeAndAnEmptyScriptHalts) {
    TestMachine tm;
    tm.type("f1,x");
    Registers r;
    // Function 01h only peeks, so the read after it must return the same F1: scan code 0x3B in AH,
    // 0 in AL.
    r.ax = pair(0x01, 0);
    machine::bios_int16(tm.pc(), r);
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.ax, 0x3B00);
    r.ax = 0;
    machine::bios_int16(tm.pc(), r);
    EXPECT_EQ(r.ax, 0x3B00);
    r.ax = 0;
    machine::bios_int16(tm.pc(), r);
    EXPECT_EQ(r.al(), 'x');
    // Both scripted keys are used up, so this read halts the machine instead of waiting.
    r.ax = 0;
    machine::bios_int16(tm.pc(), r);
    EXPECT_EQ(tm.pc().halt, Halt::keys_exhausted);
}

TEST(Int1A, ChipTimeAndDateAsTheBiosGivesThemAndNoChipSetsCarry) {
    TestMachine tm;
    machine::power_on(tm.pc(), *machine::find_profile("ps2"), noon(), machine::Speed::virtual_time);
    Registers r;
    r.ax = pair(0x05, 0);
    // BCD century and year, then month and day: 29 February 2000.
    r.cx = 0x2000;
    r.dx = 0x0229;
    machine::bios_int1a(tm.pc(), r);
    EXPECT_FALSE(r.carry);
    r.ax = pair(0x04, 0);
    machine::bios_int1a(tm.pc(), r);
    EXPECT_EQ(r.cx, 0x2000) << "the century from the PS/2's register 0x37";
    EXPECT_EQ(r.dx, 0x0229);
    r.ax = pair(0x02, 0);
    machine::bios_int1a(tm.pc(), r);
    EXPECT_EQ(r.cx, 0x1200);

    machine::power_on(tm.pc(), *machine::find_profile("no-rtc"), noon(), machine::Speed::virtual_time);
    for (std::uint8_t function : {0x02, 0x03, 0x04, 0x05}) {
        // Fresh registers on each pass, so a carry from one function cannot satisfy the check of
        // the next.
        Registers n;
        n.ax = pair(function, 0);
        machine::bios_int1a(tm.pc(), n);
        EXPECT_TRUE(n.carry) << int{function};
    }
}

}  // namespace
