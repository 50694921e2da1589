// SPDX-License-Identifier: MIT
// The PC's display adapters through their BIOS services and memory: the
// modes each has, what INT 10h 0Fh and the data area say of them, where
// the text memory answers, and text in 40 columns.
#include <gtest/gtest.h>

#include "bios/post.h"
#include "bios/services.h"
#include "pc/machine.h"
#include "support.h"

namespace {

using machine::Adapter;
using machine::pair;
using machine::Registers;
using testing_support::TestMachine;

Registers video(machine::Machine& m, std::uint16_t ax, std::uint16_t cx = 0) {
    Registers r;
    r.ax = ax;
    r.cx = cx;
    machine::bios_int10(m, r);
    return r;
}

std::uint16_t word_at(const machine::Machine& m, std::uint32_t address) {
    return static_cast<std::uint16_t>(m.memory.ram[address] | m.memory.ram[address + 1] << 8);
}

struct ModeCase {
    Adapter adapter;
    std::uint8_t asked;
    std::uint8_t mode;  // what 0Fh then reports: the mode the adapter has
    int columns;
    bool graphics;
    std::uint16_t cursor;  // the data area's cursor lines after the set
    std::uint16_t crtc;
};

TEST(Video, EachAdapterHasItsOwnModes) {
    const ModeCase cases[] = {
        {Adapter::colour, 3, 3, 80, false, 0x0607, 0x3D4},
        {Adapter::colour, 1, 1, 40, false, 0x0607, 0x3D4},
        {Adapter::colour, 0, 0, 40, false, 0x0607, 0x3D4},
        {Adapter::colour, 2, 2, 80, false, 0x0607, 0x3D4},
        {Adapter::colour, 6, 6, 80, true, 0x0607, 0x3D4},
        {Adapter::colour, 0x13, 0x13, 40, true, 0x0607, 0x3D4},
        {Adapter::mono, 7, 7, 80, false, 0x0B0C, 0x3B4},
        {Adapter::mono, 0x0F, 0x0F, 80, true, 0x0B0C, 0x3B4},
        // Modes the adapter lacks change nothing: the mode before (3 or 7) stays.
        {Adapter::colour, 7, 3, 80, false, 0x0000, 0x3D4},
        {Adapter::mono, 3, 7, 80, false, 0x0000, 0x3B4},
        {Adapter::colour, 0x55, 3, 80, false, 0x0000, 0x3D4},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.adapter == Adapter::mono ? "mono" : "colour") << " mode " << int{c.asked});
        TestMachine tm;
        machine::Machine& m = tm.pc();
        testing_support::fit_adapter(m.video, c.adapter);
        video(m, c.adapter == Adapter::mono ? 7 : 3);
        video(m, pair(0x01, 0), 0x0000);  // a shape of its own, so a refused set shows
        video(m, c.asked);
        Registers r = video(m, pair(0x0F, 0));
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), c.columns);
        EXPECT_EQ(r.bh(), 0);
        EXPECT_EQ(m.memory.ram[machine::bda::kVideoMode], c.mode);
        EXPECT_EQ(m.video.columns, c.columns);
        EXPECT_EQ(m.video.graphics, c.graphics);
        EXPECT_EQ(video(m, pair(0x03, 0)).cx, c.cursor);
        EXPECT_EQ(word_at(m, machine::bda::kCrtcPort), c.crtc);
        EXPECT_EQ(word_at(m, machine::bda::kPageSize), c.columns * 25 * 2);
    }
}

TEST(Video, TextMemoryAnswersWhereTheAdapterHasIt) {
    for (Adapter adapter : {Adapter::colour, Adapter::mono}) {
        TestMachine tm;
        machine::Machine& m = tm.pc();
        testing_support::fit_adapter(m.video, adapter);
        const std::uint32_t own = adapter == Adapter::mono ? 0xB0000 : 0xB8000;
        const std::uint32_t other = adapter == Adapter::mono ? 0xB8000 : 0xB0000;
        machine::memory_write(m, own + 2, 'M');
        machine::memory_write(m, own + 3, 0x70);
        machine::memory_write(m, other, 'X');
        EXPECT_EQ(machine::cell_at(m.video.cells, 1, 0).character, 'M');
        EXPECT_EQ(machine::cell_at(m.video.cells, 1, 0).attribute, 0x70);
        EXPECT_EQ(machine::cell_at(m.video.cells, 0, 0).character, ' ');
        EXPECT_EQ(machine::memory_read(m, own + 2), 'M');
        // Nothing answers where the other adapter would be: reads float high.
        EXPECT_EQ(machine::memory_read(m, other), 0xFF);
    }
}

TEST(Video, FortyColumnTextWrapsAndScrollsAtItsOwnWidth) {
    TestMachine tm;
    machine::Machine& m = tm.pc();
    video(m, 1);
    machine::bios_teletype(m, std::string(39, 'a') + "bc");
    EXPECT_EQ(machine::shown_cell(m.video, 39, 0).character, 'b');
    EXPECT_EQ(machine::shown_cell(m.video, 0, 1).character, 'c');
    EXPECT_EQ(m.video.cursor_x, 1);
    EXPECT_EQ(m.video.cursor_y, 1);
    machine::bios_teletype(m, std::string(24, '\n'));
    EXPECT_EQ(machine::shown_cell(m.video, 39, 0).character, ' ');
    EXPECT_EQ(machine::shown_cell(m.video, 0, 0).character, 'c');
    EXPECT_EQ(m.video.cursor_y, 24);
    // The cells past the 40x25 page are not the screen.
    EXPECT_EQ(m.video.cells[1000].character, ' ');
}

TEST(Video, ModeSetClearsUnlessBitSevenAsksToKeep) {
    TestMachine tm;
    machine::Machine& m = tm.pc();
    video(m, 3);
    machine::bios_teletype(m, "kept");
    video(m, 0x83);
    EXPECT_EQ(machine::shown_cell(m.video, 0, 0).character, 'k');
    EXPECT_EQ(m.memory.ram[machine::bda::kVideoMode], 3);
    video(m, 3);
    EXPECT_EQ(machine::shown_cell(m.video, 0, 0).character, ' ');
}

TEST(Video, PostSetsTheModeTheBoardsSwitchesAsk) {
    const struct {
        machine::Display display;
        std::uint8_t boot_mode;
        std::uint8_t switches;  // bits 4-5 of the equipment word
    } cases[] = {
        {machine::Display::colour, 3, 0x20}, {machine::Display::cga40, 1, 0x10}, {machine::Display::mono, 7, 0x30}};
    for (const auto& c : cases) {
        TestMachine tm;
        machine::Machine& m = tm.pc();
        m.video.config.display = c.display;
        machine::bios_post(m);
        EXPECT_EQ(m.memory.ram[machine::bda::kVideoMode], c.boot_mode);
        EXPECT_EQ(m.memory.ram[machine::bda::kEquipment] & 0x30, c.switches);
    }
}

// A program may set the cursor anywhere (INT 10h 02h takes any byte): text
// there lands in no cell and overruns nothing; the next line is on screen.
TEST(Video, TeletypeOffTheScreenWritesNothing) {
    for (std::uint8_t mode : {3, 1}) {
        TestMachine tm;
        machine::Machine& m = tm.pc();
        video(m, mode);
        Registers r;
        r.ax = pair(0x02, 0);
        r.dx = pair(200, 250);
        machine::bios_int10(m, r);
        machine::bios_teletype(m, "xy\r\nz");
        for (const machine::Cell& c : m.video.cells) EXPECT_NE(c.character, 'x');
        EXPECT_EQ(machine::shown_cell(m.video, 0, 24).character, 'z');
        EXPECT_EQ(m.video.cursor_y, 24);
    }
}

// 09h writes character and attribute, 0Ah the character only; both from the
// cursor on, CX times, leaving the cursor, and neither past the last cell.
TEST(Video, RepeatedWritesStartAtTheCursorAndStopAtTheScreensEnd) {
    TestMachine tm;
    machine::Machine& m = tm.pc();
    video(m, 3);
    Registers at;
    at.ax = pair(0x02, 0);
    at.dx = pair(24, 77);
    machine::bios_int10(m, at);
    Registers r;
    r.ax = pair(0x09, 'a');
    r.bx = 0x1E;
    r.cx = 5;
    machine::bios_int10(m, r);
    r.ax = pair(0x0A, 'b');
    r.bx = 0x4F;
    r.cx = 2;
    machine::bios_int10(m, r);
    EXPECT_EQ(machine::shown_cell(m.video, 76, 24).character, ' ');
    for (int x : {77, 78}) {
        EXPECT_EQ(machine::shown_cell(m.video, x, 24).character, 'b') << x;
        EXPECT_EQ(machine::shown_cell(m.video, x, 24).attribute, 0x1E) << x;
    }
    EXPECT_EQ(machine::shown_cell(m.video, 79, 24).character, 'a');
    EXPECT_EQ(m.video.cursor_x, 77);
    EXPECT_EQ(m.video.cursor_y, 24);
    EXPECT_EQ(m.video.cells[0].character, ' ') << "nothing wraps to the top";
}

}  // namespace
