// SPDX-License-Identifier: MIT
// The console on each display adapter, through the program's own platform
// layer on the simulated PC: the text memory and attributes of a monochrome
// adapter, the modes put to 80x25 text and back, and the cursor shape found.
#include <gtest/gtest.h>

#include "bios/services.h"
#include "centrio.h"
#include "cpu/x86.h"
#include "pc/boot.h"
#include "pc/dos_files.h"
#include "pc/process.h"
#include "profiles/profiles.h"
#include "platform/console.h"
#include "program/program_image.h"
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
    testing_support::fit_adapter(m.video, Adapter::mono);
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
    } cases[] = {{3, 3},
                 {2, 2},
                 {1, 3},
                 {0, 2},
                 {4, 3},
                 {6, 3},
                 {0x13, 3},
                 {0x12, 3},
                 {7, 7, Adapter::mono},
                 {0x0F, 7, Adapter::mono}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{c.found});
        TestMachine tm;
        machine::Machine& m = tm.pc();
        testing_support::fit_adapter(m.video, c.adapter);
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
        testing_support::fit_adapter(m.video, adapter);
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

// The whole program, quit with Esc at its welcome screen, on both CPUs:
// the floppy's CENTRIO.EXE on the emulated 386 and the program linked in.
// Each leaves the mode and the cursor's lines as it found them, and its
// last screen to be read.
TEST(Adapter, BothCpusLeaveTheDisplayAsTheyFoundIt) {
    const struct {
        const char* name;
        Adapter adapter;
        std::uint8_t mode;
        std::uint16_t cursor;
    } cases[] = {
        {"EGA 350-line text", Adapter::colour, 3, 0x0B0C},
        {"monochrome", Adapter::mono, 7, 0x0B0C},
        {"40 columns", Adapter::colour, 1, 0x0507},
        {"VGA graphics", Adapter::colour, 0x12, 0x0607},
    };
    for (const char* cpu : {"x86", "host"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << cpu << ", " << c.name);
            TestMachine tm;
            machine::Machine& m = tm.pc();
            machine::power_on(m, *machine::find_profile("y2k-ready"),
                              machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}},
                              machine::Speed::virtual_time);
            testing_support::fit_adapter(m.video, c.adapter);
            video(m, c.mode);
            video(m, pair(0x01, 0), c.cursor);
            const auto exe = machine::centrio_exe_file();
            tm.put_file("CENTRIO.EXE", std::string(exe.begin(), exe.end()));
            tm.type("esc");
            machine::ProgramRun run;
            if (std::string(cpu) == "x86") {
                machine::cpu::X86ProgramLoader loader;
                run = loader.run(m, {"A:\\CENTRIO.EXE"});
            } else {
                run = machine::run_program(m, centrio_image(), {"A:\\CENTRIO.EXE"});
            }
            EXPECT_EQ(run.end, machine::RunEnd::exited);
            EXPECT_EQ(run.exit_status, 81);  // quit
            EXPECT_EQ(m.memory.ram[machine::bda::kVideoMode], c.mode);
            EXPECT_EQ(cursor_lines(m), c.cursor);
            if (c.mode == 7) {
                EXPECT_EQ(tm.cell(7, 1).attribute, 0x70);
            }
            if (c.mode > 7) continue;
            // The welcome screen's last line, in the columns of the mode.
            bool seen = false;
            for (int y = 0; y < 25; ++y) {
                std::string row;
                for (int x = 0; x < m.video.columns; ++x)
                    row += static_cast<char>(machine::shown_cell(m.video, x, y).character);
                seen = seen || row.starts_with("          Press [Esc] to quit Centurio");
            }
            EXPECT_TRUE(seen);
        }
    }
}

}  // namespace
