// SPDX-License-Identifier: MIT
// The emulated 386 running small real-mode programs on the simulated PC:
// loading as DOS does, services and ports, a child program, restarts, the
// clock following the instructions, and the ways a program can go wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "dos/process.h"
#include "dosapi/dosapi.h"
#include "cpu/x86.h"
#include "dos/command.h"
#include "pc/boot.h"
#include "support.h"

namespace {

using machine::RunEnd;
using machine::cpu::X86ProgramLoader;
using testing_support::TestMachine;

std::string bytes(std::initializer_list<int> code) {
    std::string s;
    for (int b : code) s += static_cast<char>(b);
    return s;
}

// An MZ file: a 32-byte header with up to one relocation, then the image.
std::string mz(const std::string& image, std::optional<std::uint16_t> relocation_at, std::uint16_t ss, std::uint16_t sp,
               std::uint16_t min_alloc, std::uint16_t cs = 0, std::uint16_t ip = 0) {
    std::size_t size = 32 + image.size();
    std::string h(32, '\0');
    auto word = [&](std::size_t at, unsigned v) {
        h[at] = static_cast<char>(v & 0xFF);
        h[at + 1] = static_cast<char>(v >> 8);
    };
    word(0, 0x5A4D);
    word(2, static_cast<unsigned>(size % 512));
    word(4, static_cast<unsigned>((size + 511) / 512));
    word(6, relocation_at ? 1 : 0);
    word(8, 2);  // header paragraphs
    word(10, min_alloc);
    word(12, 0xFFFF);
    word(14, ss);
    word(16, sp);
    word(20, ip);
    word(22, cs);
    word(24, 0x1C);  // relocation table
    word(28, relocation_at.value_or(0));
    word(30, 0);
    return h + image;
}

const std::string kHello = bytes({
                               0xBA, 0x0C, 0x01,  // mov dx, 010Ch (the text)
                               0xB4, 0x09,        // mov ah, 9
                               0xCD, 0x21,        // int 21h
                               0xB8, 0x2A, 0x4C,  // mov ax, 4C2Ah
                               0xCD, 0x21,        // int 21h
                           }) +
                           "Hello$";

class X86 : public ::testing::Test {
protected:
    X86() {
        machine::power_on(tm.pc(), *machine::find_profile("y2k-ready"),
                          machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}},
                          machine::Speed::virtual_time);
        tm.pc().loader = &loader;
    }
    machine::ProgramRun run(const std::string& name, const std::vector<std::string>& words = {}) {
        std::vector<std::string> args{"A:\\" + name};
        args.insert(args.end(), words.begin(), words.end());
        return loader.run(tm.pc(), args);
    }
    std::uint8_t ram(std::uint32_t at) { return tm.pc().memory.ram[at]; }
    // Where DOS put the last program's PSP (the environment's path names it).
    std::uint16_t loaded_psp() {
        std::uint16_t psp = machine::kFirstProgramSegment;
        while (ram(machine::linear(psp, 0)) != 0xCD || ram(machine::linear(psp, 1)) != 0x20) ++psp;
        return psp;
    }

    TestMachine tm;
    X86ProgramLoader loader;
};

TEST_F(X86, ComProgramPrintsThroughDosAndEndsWithItsStatus) {
    tm.put_file("HELLO.COM", kHello);
    machine::ProgramRun r = run("HELLO.COM");
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.exit_status, 42);
    EXPECT_EQ(r.command_line, "A:\\HELLO.COM");
    EXPECT_EQ(tm.row(1).substr(0, 6), "Hello ");
    EXPECT_FALSE(tm.pc().program_exited);  // whoever ran it goes on
}

TEST_F(X86, ProgramFindsItsPathInTheEnvironmentAndItsCommandTail) {
    tm.put_file("ARGS.COM", bytes({
                                0x8E, 0x06, 0x2C, 0x00,  // mov es, [2Ch]        the environment
                                0x31, 0xFF,              // xor di, di
                                0x30, 0xC0,              // xor al, al
                                0xB9, 0xFF, 0xFF,        // mov cx, FFFFh
                                0xFC,                    // cld
                                0xF2, 0xAE,              // find: repne scasb   past a variable
                                0x26, 0x80, 0x3D, 0x00,  // cmp byte es:[di], 0 the empty one ends them
                                0x75, 0xF8,              // jne find
                                0x83, 0xC7, 0x03,        // add di, 3           its 00 and the count word
                                0x89, 0xFA,              // mov dx, di
                                0x89, 0xFE,              // mov si, di
                                0xF2, 0xAE,              // repne scasb
                                0x89, 0xF9,              // mov cx, di
                                0x29, 0xF1,              // sub cx, si
                                0x49,                    // dec cx              the path's length
                                0x1E,                    // push ds
                                0x06,                    // push es
                                0x1F,                    // pop ds
                                0xBB, 0x01, 0x00,        // mov bx, 1
                                0xB4, 0x40,              // mov ah, 40h
                                0xCD, 0x21,              // int 21h             the path to standard output
                                0x1F,                    // pop ds
                                0xBA, 0x81, 0x00,        // mov dx, 81h
                                0x8A, 0x0E, 0x80, 0x00,  // mov cl, [80h]
                                0x30, 0xED,              // xor ch, ch
                                0xB4, 0x40,              // mov ah, 40h
                                0xCD, 0x21,              // int 21h             the tail after it
                                0xA0, 0x80, 0x00,        // mov al, [80h]
                                0xB4, 0x4C,              // mov ah, 4Ch
                                0xCD, 0x21,              // int 21h             the tail's length is the status
                            }));
    machine::ProgramRun r = run("ARGS.COM", {"@", "\x81x"});
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.out, "A:\\ARGS.COM @ \x81x");
    EXPECT_EQ(r.exit_status, 5);
    EXPECT_EQ(r.command_line, "A:\\ARGS.COM @ \x81x");
}

TEST_F(X86, ServicesAnswerInTheCarryAndZeroFlags) {
    tm.put_file("FLAGS.COM", bytes({
                                 0xF9,              // stc
                                 0xB4, 0x3C,        // mov ah, 3Ch
                                 0x31, 0xC9,        // xor cx, cx
                                 0xBA, 0x28, 0x01,  // mov dx, MADE.TXT
                                 0xCD, 0x21,        // int 21h        created: carry cleared
                                 0x72, 0x17,        // jc bad
                                 0xB8, 0x00, 0x3D,  // mov ax, 3D00h
                                 0xBA, 0x31, 0x01,  // mov dx, MISSING.TXT
                                 0xCD, 0x21,        // int 21h        not there: carry set
                                 0x73, 0x0D,        // jnc bad
                                 0x31, 0xC0,        // xor ax, ax     zero flag set
                                 0xB4, 0x01,        // mov ah, 1
                                 0xCD, 0x16,        // int 16h        a key waits: zero flag cleared
                                 0x74, 0x05,        // jz bad
                                 0xB8, 0x00, 0x4C,  // mov ax, 4C00h
                                 0xCD, 0x21,        // int 21h
                                 0xB8, 0x01, 0x4C,  // bad: mov ax, 4C01h
                                 0xCD, 0x21,        // int 21h
                             }) + std::string("MADE.TXT\0MISSING.TXT\0", 21));
    tm.type("a");
    machine::typist_feed(tm.pc().keyboard, machine::now(tm.pc().clock));
    machine::ProgramRun r = run("FLAGS.COM");
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(tm.has_file("MADE.TXT"));
}

TEST_F(X86, PortsReachTheClockChip) {
    // Status register D: bit 7 says the chip's power held; with no chip nothing drives the bus.
    tm.put_file("CHIP.COM", bytes({
                                0xB0, 0x0D,  // mov al, 0Dh
                                0xE6, 0x70,  // out 70h, al
                                0xE4, 0x71,  // in al, 71h
                                0xB4, 0x4C,  // mov ah, 4Ch
                                0xCD, 0x21,  // int 21h
                            }));
    EXPECT_EQ(run("CHIP.COM").exit_status, 0x80);
    EXPECT_EQ(tm.pc().ports.count, 1u);
    tm.pc().rtc.config.kind = machine::ChipKind::none;
    EXPECT_EQ(run("CHIP.COM").exit_status, 0xFF);
}

TEST_F(X86, ExeIsPlacedAndRelocatedByItsHeader) {
    // Entered at 0001:0010, not at the image's first byte; anywhere else a HLT.
    std::string image(0x20, '\xF4');
    image += bytes({
        0xB8, 0x04, 0x00,  // mov ax, 4     relocated: the data's segment
        0x8E, 0xD8,        // mov ds, ax
        0x31, 0xD2,        // xor dx, dx
        0xB4, 0x09,        // mov ah, 9
        0xCD, 0x21,        // int 21h
        0x8C, 0xD0,        // mov ax, ss
        0x8C, 0xCB,        // mov bx, cs
        0x29, 0xD8,        // sub ax, bx    SS - CS as the header set them
        0xB4, 0x4C,        // mov ah, 4Ch
        0xCD, 0x21,        // int 21h
    });
    image.resize(0x40, '\xF4');
    image += "Relocated$";
    image.resize(0x120, '\xF4');
    tm.put_file("RELOC.EXE", mz(image, 0x21, 0x20, 0x100, 0x20, 0x0001, 0x0010));
    machine::ProgramRun r = run("RELOC.EXE");
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.exit_status, 0x1F);
    EXPECT_EQ(tm.row(1).substr(0, 10), "Relocated ");

    tm.put_file("HUGE.EXE", mz(image, 0x21, 0x20, 0x100, 0xA000, 0x0001, 0x0010));
    EXPECT_EQ(run("HUGE.EXE").end, RunEnd::crashed);
    EXPECT_EQ(loader.crash_message(), "A:\\HUGE.EXE did not start: not enough memory");
}

TEST_F(X86, ChildRunsAboveItsParentWhichGoesOnWithItsStatus) {
    tm.put_file("PARENT.COM", bytes({
                                  0xBC, 0x00, 0x02,        // mov sp, 200h         the stack inside what it keeps
                                  0xB4, 0x4A,              // mov ah, 4Ah
                                  0xBB, 0x20, 0x00,        // mov bx, 20h
                                  0xCD, 0x21,              // int 21h              keep 512 bytes
                                  0x72, 0x1B,              // jc bad
                                  0x8C, 0x0E, 0x30, 0x01,  // mov [block+4], cs
                                  0xB8, 0x00, 0x4B,        // mov ax, 4B00h
                                  0xBA, 0x38, 0x01,        // mov dx, CHILD.COM
                                  0xBB, 0x2C, 0x01,        // mov bx, block
                                  0xCD, 0x21,              // int 21h
                                  0x72, 0x0A,              // jc bad
                                  0xB4, 0x4D,              // mov ah, 4Dh
                                  0xCD, 0x21,              // int 21h              the child's status
                                  0x04, 0x30,              // add al, 30h
                                  0xB4, 0x4C,              // mov ah, 4Ch
                                  0xCD, 0x21,              // int 21h
                                  0xB8, 0x01, 0x4C,        // bad: mov ax, 4C01h
                                  0xCD, 0x21,              // int 21h
                              }) + std::string("\0\0\x32\x01\0\0"
                                               "\x04 one\r"
                                               "CHILD.COM\0",
                                               22));
    tm.put_file("CHILD.COM", bytes({
                                 0xBA, 0x81, 0x00,        // mov dx, 81h
                                 0x8A, 0x0E, 0x80, 0x00,  // mov cl, [80h]
                                 0x30, 0xED,              // xor ch, ch
                                 0xBB, 0x01, 0x00,        // mov bx, 1
                                 0xB4, 0x40,              // mov ah, 40h
                                 0xCD, 0x21,              // int 21h     its command tail
                                 0xC3,                    // ret         to PSP:0000, INT 20h
                             }));
    machine::ProgramRun r = run("PARENT.COM");
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.exit_status, 0x30);
    EXPECT_EQ(r.out, " one");

    // Three deep, each EXEC on the one engine: the middle program is the
    // parent's bytes starting GRAND.COM, and each goes on after its child.
    std::string middle = tm.file("PARENT.COM");
    middle.replace(middle.find("CHILD.COM"), 9, "GRAND.COM");
    tm.put_file("GRAND.COM", tm.file("CHILD.COM"));
    tm.put_file("CHILD.COM", middle);
    r = run("PARENT.COM");
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.exit_status, 0x60);
    EXPECT_EQ(r.out, " one");

    // A child that restarts the machine ends its parent's run too.
    tm.put_file("CHILD.COM", bytes({0xB0, 0xFE, 0xE6, 0x64, 0xEB, 0xFE}));  // mov al, FEh; out 64h, al; jmp $
    EXPECT_EQ(run("PARENT.COM").end, RunEnd::restart);
}

// A program file cut shorter than its MZ header says is refused as DOS
// refuses a damaged program: not loaded, and EXEC fails with error 11.
TEST_F(X86, ProgramShorterThanItsHeaderSaysIsNotLoaded) {
    tm.put_file("PARENT.COM", bytes({
                                  0xBC, 0x00, 0x02,        // mov sp, 200h
                                  0xB4, 0x4A,              // mov ah, 4Ah
                                  0xBB, 0x20, 0x00,        // mov bx, 20h
                                  0xCD, 0x21,              // int 21h              keep 512 bytes
                                  0x8C, 0x0E, 0x25, 0x01,  // mov [block+4], cs
                                  0xB8, 0x00, 0x4B,        // mov ax, 4B00h
                                  0xBA, 0x31, 0x01,        // mov dx, SHORT.EXE
                                  0xBB, 0x21, 0x01,        // mov bx, block
                                  0xCD, 0x21,              // int 21h
                                  0x72, 0x02,              // jc out               its status is the error code
                                  0xB0, 0x00,              // mov al, 0
                                  0xB4, 0x4C,              // out: mov ah, 4Ch
                                  0xCD, 0x21,              // int 21h
                              }) + std::string("\0\0\x2F\x01\0\0"
                                               "\0\0\0\0\0\0\0\0"
                                               "\0\r"
                                               "SHORT.EXE\0",
                                               26));
    const std::string whole =
        mz(bytes({0xB8, 0x07, 0x4C, 0xCD, 0x21}), std::nullopt, 0, 0x100, 0x20);  // mov ax, 4C07h; int 21h
    for (auto [cut, status] : {std::pair{std::size_t{0}, 0}, {std::size_t{1}, 11}}) {
        SCOPED_TRACE(cut);
        tm.put_file("SHORT.EXE", whole.substr(0, whole.size() - cut));
        machine::ProgramRun r = run("PARENT.COM");
        EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
        EXPECT_EQ(r.exit_status, status);
        machine::ProgramRun alone = run("SHORT.EXE");
        EXPECT_EQ(alone.load_error, cut ? doserr::kInvalidFormat : 0);
        EXPECT_EQ(alone.exit_status, cut ? 0 : 7);
    }
    EXPECT_EQ(loader.crash_message(), "A:\\SHORT.EXE did not start: not a program DOS can load");
}

// The CPU keeps the code it translated from run to run (the second part of
// the test is the first one's program again); bytes loaded over it since
// must be run as they are now, even in blocks of the same place and length.
TEST_F(X86, ProgramLoadedWhereAnotherRanRunsItsOwnBytes) {
    auto ends_with = [](int status) { return bytes({0xB8, status, 0x4C, 0xCD, 0x21}); };  // mov ax, 4Cxxh; int 21h
    tm.put_file("ONE.COM", ends_with(0x41));
    tm.put_file("TWO.COM", ends_with(0x42));
    for (auto [name, status] : {std::pair{"ONE.COM", 0x41}, {"TWO.COM", 0x42}, {"ONE.COM", 0x41}, {"ONE.COM", 0x41}}) {
        machine::ProgramRun r = run(name);
        EXPECT_EQ(r.end, RunEnd::exited) << name << ": " << loader.crash_message();
        EXPECT_EQ(r.exit_status, status) << name;
    }
}

TEST_F(X86, ResetLineOrResetAddressRestartsTheMachine) {
    const std::pair<const char*, std::string> cases[] = {
        {"keyboard controller", bytes({0xB0, 0xFE, 0xE6, 0x64, 0xEB, 0xFE})},  // mov al, FEh; out 64h, al; jmp $
        {"reset address", bytes({0xEA, 0x00, 0x00, 0xFF, 0xFF})},              // jmp FFFF:0000
        {"self test", bytes({0xEA, 0x5B, 0xE0, 0x00, 0xF0})},                  // jmp F000:E05B
    };
    for (const auto& [what, code] : cases) {
        tm.pc().halt = machine::Halt::none;
        tm.put_file("RESET.COM", code);
        machine::ProgramRun r = run("RESET.COM");
        EXPECT_EQ(r.end, RunEnd::restart) << what << ": " << loader.crash_message();
        EXPECT_EQ(tm.pc().halt, machine::Halt::restart) << what;
    }
}

TEST_F(X86, VectorTableLeadsToTheSameServices) {
    tm.put_file("VECTOR.COM", bytes({
                                  0x31, 0xC0,                    // xor ax, ax
                                  0x8E, 0xC0,                    // mov es, ax
                                  0xB8, 0x09, 0x4C,              // mov ax, 4C09h
                                  0x9C,                          // pushf
                                  0x26, 0xFF, 0x1E, 0x84, 0x00,  // call far es:[21h*4]
                              }));
    machine::ProgramRun r = run("VECTOR.COM");
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.exit_status, 9);
}

TEST_F(X86, MemoryIsTheMachinesAsARealModeCpuSeesIt) {
    tm.put_file("MEMORY.COM",
                bytes({
                    0xB8, 0x00, 0xB8,                          // mov ax, B800h
                    0x8E, 0xC0,                                // mov es, ax
                    0x26, 0xC7, 0x06, 0x00, 0x00, 0x41, 0x1E,  // mov word es:[0], 1E41h   'A', yellow on blue
                    0x31, 0xDB,                                // xor bx, bx
                    0x8E, 0xDB,                                // mov ds, bx
                    0xC6, 0x06, 0x10, 0x05, 0x5A,              // mov byte [510h], 5Ah
                    0xB8, 0x00, 0xA0,                          // mov ax, A000h
                    0x8E, 0xC0,                                // mov es, ax
                    0x26, 0xA0, 0x00, 0x00,                    // mov al, es:[0]            nothing answers there
                    0xA2, 0x00, 0x05,                          // mov [500h], al
                    0xB8, 0xFF, 0xFF,                          // mov ax, FFFFh
                    0x8E, 0xC0,                                // mov es, ax
                    0x26, 0xA0, 0x20, 0x05,                    // mov al, es:[520h]         wraps to 0000:0510
                    0xA2, 0x01, 0x05,                          // mov [501h], al
                    0xB8, 0x00, 0xF0,                          // mov ax, F000h
                    0x8E, 0xC0,                                // mov es, ax
                    0x26, 0xC6, 0x06, 0xFE, 0xFF, 0x00,        // mov byte es:[FFFEh], 0    the ROM ignores it
                    0x26, 0xA0, 0xFE, 0xFF,                    // mov al, es:[FFFEh]
                    0xA2, 0x02, 0x05,                          // mov [502h], al
                    0xB8, 0x00, 0x4C,                          // mov ax, 4C00h
                    0xCD, 0x21,                                // int 21h
                }));
    std::uint32_t generation = tm.pc().video.generation.load();
    machine::ProgramRun r = run("MEMORY.COM");
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(tm.cell(1, 1), (machine::Cell{'A', 0x1E}));
    EXPECT_NE(tm.pc().video.generation.load(), generation);
    EXPECT_EQ(ram(0x500), 0xFF);
    EXPECT_EQ(ram(0x501), 0x5A);
    EXPECT_EQ(ram(0x502), machine::kModelAt);
}

// At 20 MHz and 4 clocks an instruction each instruction is 200 ns; a port
// access adds 1 us of bus cycle. Only whole microseconds reach the clock, and
// what is left over is carried to the next service call or port access.
TEST_F(X86, MachineTimeFollowsTheInstructions) {
    struct Case {
        const char* what;
        std::string code;
        std::int64_t microseconds;
    };
    const Case cases[] = {
        {"2003 instructions: 400.6 us",
         bytes({
             0xB9, 0xE8, 0x03,  // mov cx, 1000
             0x90,              // l: nop
             0xE2, 0xFD,        // loop l
             0xB8, 0x00, 0x4C,  // mov ax, 4C00h
             0xCD, 0x21,        // int 21h
         }),
         400},
        {"1000 port reads among 2003 instructions: 1000 + 400.6 us",
         bytes({
             0xB9, 0xE8, 0x03,  // mov cx, 1000
             0xE4, 0x71,        // l: in al, 71h
             0xE2, 0xFC,        // loop l
             0xB8, 0x00, 0x4C,  // mov ax, 4C00h
             0xCD, 0x21,        // int 21h
         }),
         1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tm.put_file("LOOP.COM", c.code);
        machine::MachineTime before = machine::now(tm.pc().clock);
        EXPECT_EQ(run("LOOP.COM").end, RunEnd::exited) << loader.crash_message();
        EXPECT_EQ((machine::now(tm.pc().clock) - before).count(), c.microseconds);
    }
}

TEST_F(X86, RealSpeedGoesNoFasterThanThe386) {
    tm.pc().clock = machine::make_clock(machine::Speed::real);
    tm.put_file("LOOP.COM", bytes({
                                0xBA, 0x05, 0x00,  // mov dx, 5
                                0xB9, 0x50, 0xC3,  // outer: mov cx, 50000
                                0xE2, 0xFE,        // inner: loop inner
                                0x4A,              // dec dx
                                0x75, 0xF8,        // jnz outer
                                0xB8, 0x00, 0x4C,  // mov ax, 4C00h
                                0xCD, 0x21,        // int 21h
                            }));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("LOOP.COM").end, RunEnd::exited);
    // 250 000 instructions take 50 ms on the 386.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

struct Crash {
    const char* what;
    std::string code;
    std::string cause;
    std::uint16_t offset;  // where in the program, when not a fixed address
};

TEST_F(X86, CrashStopsTheRunWithTheCauseAndAddress) {
    std::string hang = std::string(100, '\x90') + bytes({0xEB, 0x9A});  // 100 x nop; jmp to the first
    const Crash cases[] = {
        {"bad instruction", bytes({0x90, 0x0F, 0xFF}), "invalid instruction", 0x101},
        {"jump into nowhere", bytes({0xEA, 0x00, 0x00, 0x00, 0xA0}), "jump into memory that holds no code at A000:0000",
         0},
        {"jump into the ROM", bytes({0xEA, 0x00, 0x10, 0x00, 0xF0}), "jump into memory that holds no code at F000:1000",
         0},
        {"divide by zero", bytes({0x31, 0xC9, 0xF7, 0xF1}), "divide error", 0x102},
        {"halt", bytes({0xFA, 0xF4}), "halted with nothing to wake it (HLT)", 0x101},
        {"hang", hang, "hung: no service call or port access in 5 s of instructions", 0x100},
    };
    for (const Crash& c : cases) {
        tm.put_file("CRASH.COM", c.code);
        machine::ProgramRun r = run("CRASH.COM");
        EXPECT_EQ(r.end, RunEnd::crashed) << c.what;
        std::string expected = c.cause;
        if (c.offset != 0) {
            char at[16];
            std::snprintf(at, sizeof at, " at %04X:%04X", loaded_psp(), c.offset);
            expected += at;
        }
        EXPECT_EQ(loader.crash_message(), expected) << c.what;
    }
}

TEST_F(X86, BootLoopRunsTheProgramFileWithItsArguments) {
    tm.put_file("CENTRIO.EXE", mz(bytes({
                                      0xA0, 0x80, 0x00,  // mov al, [80h]   the command tail's length
                                      0xB4, 0x4C,        // mov ah, 4Ch
                                      0xCD, 0x21,        // int 21h
                                  }),
                                  std::nullopt, 0, 0x100, 0x10));
    tm.put_file("AUTOEXEC.BAT", "CENTRIO\r\nCENTRIO x\r\n");
    machine::Session s = machine::boot_until_done(tm.pc());
    ASSERT_EQ(s.runs.size(), 2u);
    EXPECT_EQ(s.runs[0].exit_status, 0);
    EXPECT_EQ(s.runs[1].exit_status, 2);
    EXPECT_EQ(s.runs[1].command_line, "A:\\CENTRIO.EXE x");
    EXPECT_EQ(s.boots, 1);
}

// With a caller to keep company the CPU runs on a thread of its own.
class X86Beside : public ::testing::Test {
protected:
    X86Beside() {
        machine::power_on(tm.pc(), *machine::find_profile("y2k-ready"), machine::TrueTime{}, machine::Speed::real);
        tm.pc().keyboard.scripted = false;
        tm.put_file("KEY.COM", bytes({
                                   0xB4, 0x00,  // mov ah, 0
                                   0xCD, 0x16,  // int 16h      waits for a key
                                   0xB4, 0x4C,  // mov ah, 4Ch
                                   0xCD, 0x21,  // int 21h      the key is the status
                               }));
    }
    TestMachine tm;
};

TEST_F(X86Beside, CallerKeepsTypingWhileTheProgramWaits) {
    int calls = 0;
    X86ProgramLoader loader([&] {
        if (++calls == 3) machine::key_push(tm.pc().keyboard, {'k', 0});
    });
    machine::ProgramRun r = loader.run(tm.pc(), {"A:\\KEY.COM"});
    EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
    EXPECT_EQ(r.exit_status, 'k');
    EXPECT_GE(calls, 3);
}

TEST_F(X86Beside, CallerThatStopsEndsTheWaitingProgram) {
    struct Stop {};
    int calls = 0;
    X86ProgramLoader loader([&] {
        if (++calls == 3) throw Stop{};
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(loader.run(tm.pc(), {"A:\\KEY.COM"}), Stop);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(tm.pc().halt, machine::Halt::power_off);
}

}  // namespace
