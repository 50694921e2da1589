// The console on each display adapter, through the program's own platform
// layer on the simulated PC: the text memory and attributes of a monochrome
// adapter, the modes put to 80x25 text and back, and the cursor shape found.
#include <gtest/gtest.h>

#include "bios/services.h"
#include "platform/console.h"
#include "support.h"

namespace {

using machine::Adapter;
using machine::pair;
using testing_support::TestMachine;

void video(machine::Machine& m, std::uint16_t ax, std::uint16_t cx = 0) {
    machine::Registers r;
    r.ax = ax;
    r.cx = cx;
    machine::bios_int10(m, r);
}

// The program runs in a process of its own: what it sees mid-run goes
// into the PC's memory, which the test shares, at a free spot.
constexpr std::uint32_t kNote = 0x600;

void note(machine::Machine& m, int at, std::uint16_t value) {
    m.memory.ram[kNote + 2 * at] = static_cast<std::uint8_t>(value);
    m.memory.ram[kNote + 2 * at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t noted(const machine::Machine& m, int at) {
    return static_cast<std::uint16_t>(m.memory.ram[kNote + 2 * at] | m.memory.ram[kNote + 2 * at + 1] << 8);
}

std::uint16_t cursor_lines(const machine::Machine& m) {
    return static_cast<std::uint16_t>(m.memory.ram[machine::bda::kCursorStartLine] << 8 |
                                      m.memory.ram[machine::bda::kCursorEndLine]);
}

// Each screen attribute the program uses, as a monochrome adapter gets it:
// the bars reverse, green, red and the bright colours bright, blink kept.
TEST(Adapter, MonochromeTakesTheTextAtB000InItsOwnLooks) {
    const struct {
        int colour;
        int mono;
    } looks[] = {{0x1F, 0x0F}, {0x4F, 0x70}, {0x17, 0x07}, {0x12, 0x0F}, {0x14, 0x0F},
                 {0x13, 0x07}, {0x9B, 0x8F}, {0x07, 0x07}, {0x0F, 0x0F}};
    TestMachine tm;
    machine::Machine& m = tm.pc();
    m.video.adapter = Adapter::mono;
    video(m, 7);
    tm.run_as_program([&] {
        dos::console_open();
        dos::textattr(0x1F);
        dos::clrscr();
        for (std::size_t i = 0; i < std::size(looks); ++i) {
            dos::textattr(looks[i].colour);
            dos::gotoxy(static_cast<int>(i) + 1, 2);
            dos::cprintf("x");
        }
        dos::_setcursortype(dos::CURSOR_HIDDEN);
    });
    EXPECT_EQ(m.memory.ram[machine::bda::kVideoMode], 7);  // no mode set: the screen was usable
    EXPECT_EQ(tm.cell(80, 25).attribute, 0x0F);
    for (std::size_t i = 0; i < std::size(looks); ++i) {
        SCOPED_TRACE(::testing::Message() << std::hex << looks[i].colour);
        EXPECT_EQ(tm.cell(static_cast<int>(i) + 1, 2).character, 'x');
        EXPECT_EQ(tm.cell(static_cast<int>(i) + 1, 2).attribute, looks[i].mono);
    }
    EXPECT_EQ(cursor_lines(m), 0x2000);
}

TEST(Adapter, AnyModeButEightyColumnTextIsPutToItAndBack) {
    const struct {
        std::uint8_t found;
        std::uint8_t used;
        Adapter adapter = Adapter::colour;
    } cases[] = {{3, 3}, {2, 2}, {1, 3}, {0, 2}, {4, 3}, {6, 3}, {0x13, 3}, {0x12, 3}, {7, 7, Adapter::mono}, {0x0F, 7, Adapter::mono}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{c.found});
        TestMachine tm;
        machine::Machine& m = tm.pc();
        m.video.adapter = c.adapter;
        video(m, c.found);
        // Shapes of their own: the one found comes back after the mode set.
        video(m, pair(0x01, 0), 0x0507);
        tm.run_as_program([&] {
            dos::console_open();
            note(m, 0, m.memory.ram[machine::bda::kVideoMode]);
            dos::textattr(0x17);
            dos::clrscr();
            dos::gotoxy(1, 3);
            dos::cprintf("Remove the floppy disk from the drive and press [Ctrl], [Alt] & [Delete]\n\r");
            dos::cprintf("to restart.");
            dos::_setcursortype(dos::CURSOR_NORMAL);
            dos::console_close();
        });
        EXPECT_EQ(noted(m, 0), c.used);
        EXPECT_EQ(m.memory.ram[machine::bda::kVideoMode], c.found);
        EXPECT_EQ(cursor_lines(m), 0x0507);
        if (c.found == c.used) {
            // Never set: the screen stays as the program left it.
            EXPECT_EQ(tm.row(4).substr(0, 11), "to restart.");
        } else if (c.found == 1) {
            // The text goes along, without the blank rows above it.
            const std::string rows[] = {"Remove the floppy disk from the drive an", "d press [Ctrl], [Alt] & [Delete]",
                                        "to restart."};
            for (int y = 0; y < 3; ++y) {
                std::string row;
                for (int x = 0; x < 40; ++x) row += static_cast<char>(machine::shown_cell(m.video, x, y).character);
                EXPECT_EQ(row.substr(0, rows[y].size()), rows[y]);
            }
            EXPECT_EQ(m.video.cursor_y, 3);
        }
    }
}

// An EGA's 350-line text has a cursor of its own lines; a monochrome
// adapter's normal cursor is 0B0Ch. Each is the shape given back.
TEST(Adapter, TheCursorShapeFoundIsTheNormalOne) {
    for (Adapter adapter : {Adapter::colour, Adapter::mono}) {
        TestMachine tm;
        machine::Machine& m = tm.pc();
        m.video.adapter = adapter;
        video(m, adapter == Adapter::mono ? 7 : 3);
        if (adapter == Adapter::colour) video(m, pair(0x01, 0), 0x0B0C);
        tm.run_as_program([&] {
            dos::console_open();
            dos::_setcursortype(dos::CURSOR_HIDDEN);
            note(m, 0, cursor_lines(m));
            dos::_setcursortype(dos::CURSOR_SOLID);
            note(m, 1, cursor_lines(m));
            dos::_setcursortype(dos::CURSOR_NORMAL);
            note(m, 2, cursor_lines(m));
            dos::_setcursortype(dos::CURSOR_HIDDEN);
            dos::console_close();
        });
        EXPECT_EQ(noted(m, 0), 0x2000);
        EXPECT_EQ(noted(m, 1), 0x000C);
        EXPECT_EQ(noted(m, 2), 0x0B0C);
        EXPECT_EQ(cursor_lines(m), 0x0B0C);
        EXPECT_EQ(m.video.cursor_shape, machine::CursorShape::normal);
    }
}

}  // namespace
