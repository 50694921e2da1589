// SPDX-License-Identifier: MIT
// DOS's interruptions of a running program: a critical error on the floppy
// (INT 24h) and Ctrl-C/Ctrl-Break (INT 23h), answered by DOS's own handlers
// or by the program's, on the emulated 386 and for the program linked in;
// and the vectors DOS puts back when a program ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "dos/process.h"
#include "cpu/x86.h"
#include "dos/guest.h"
#include "dos/break_and_critical_error.h"
#include "pc/boot.h"
#include "text/key_names.h"
#include "trace/trace.h"
#include "platform/dos.h"
#include "platform/raw.h"
#include "support.h"

namespace {

using machine::RunEnd;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::TestMachine;

std::string bytes(std::initializer_list<int> code) {
    std::string s;
    for (int b : code) s += static_cast<char>(b);
    return s;
}

// A .COM image: code from 100h, then each (offset, bytes) piece in place.
std::string com(std::initializer_list<std::pair<int, std::string>> pieces) {
    std::string image;
    for (const auto& [at, piece] : pieces) {
        std::size_t from = static_cast<std::size_t>(at - 0x100);
        if (image.size() < from + piece.size()) image.resize(from + piece.size(), '\x90');
        image.replace(from, piece.size(), piece);
    }
    return image;
}

const std::string kCreate = bytes({
    0xB4, 0x3C,        // mov ah, 3Ch
    0x31, 0xC9,        // xor cx, cx
    0xBA, 0x20, 0x01,  // mov dx, 0120h   "N.TXT"
    0xCD, 0x21,        // int 21h
    0xB4, 0x4C,        // mov ah, 4Ch     the handle or the error is the status
    0xCD, 0x21,        // int 21h
});
const std::string kName = std::string("N.TXT") + '\0';

// Sets INT 24h (or 23h) to the handler at 140h, first.
std::string set_vector(int vector) { return bytes({0xB8, vector, 0x25, 0xBA, 0x40, 0x01, 0xCD, 0x21}); }

// The program's INT 24h handler: keeps AX and DI, counts its calls and
// answers with the byte at 130h.
const std::string kCriticalHandler = bytes({
    0x2E, 0xA3, 0x32, 0x01,        // mov cs:[0132h], ax
    0x2E, 0x89, 0x3E, 0x34, 0x01,  // mov cs:[0134h], di
    0x2E, 0xFE, 0x06, 0x36, 0x01,  // inc byte cs:[0136h]
    0x2E, 0xA0, 0x30, 0x01,        // mov al, cs:[0130h]
    0xCF,                          // iret
});

class Interruptions : public ::testing::Test {
protected:
    Interruptions() {
        using namespace std::chrono;
        machine::power_on(tm.pc(), *machine::find_profile("y2k-ready"),
                          machine::TrueTime{sys_days{year{1999} / 6 / 15}} + hours{10}, machine::Speed::virtual_time);
        testing_support::post(tm.pc());
        tm.pc().loader = &loader;
    }
    machine::ProgramRun run(const std::string& name) { return loader.run(tm.pc(), {"A:\\" + name}); }
    std::string screen() const {
        std::string text;
        for (int r = 1; r <= 25; ++r) text += tm.row(r) + "\n";
        return text;
    }
    // The last program's PSP: the first INT 20h at a paragraph from where programs go.
    std::uint8_t psp_byte(std::uint16_t offset) {
        std::uint16_t psp = machine::kFirstProgramSegment;
        auto ram = [&](std::uint32_t at) { return tm.pc().memory.ram[at]; };
        while (ram(machine::linear(psp, 0)) != 0xCD || ram(machine::linear(psp, 1)) != 0x20) ++psp;
        return ram(machine::linear(psp, offset));
    }
    void expect_dos_vectors() {
        EXPECT_TRUE(machine::is_dos_vector(tm.pc(), 0x23));
        EXPECT_TRUE(machine::is_dos_vector(tm.pc(), 0x24));
    }
    TestMachine tm;
    machine::cpu::X86ProgramLoader loader;
};

// With nothing of the program's, DOS's own handler shows the error and asks;
// each answer does what DOS does. The retried create meets a disk that works.
TEST_F(Interruptions, DosAsksAbortRetryFailWhenTheProgramHasNoHandler) {
    struct Case {
        const char* fault;
        const char* keys;
        int status;
        bool created;
        std::uint8_t termination;
        const char* error;
    };
    const Case cases[] = {
        {"write-protect", "f", 0x53, false, machine::kTerminatedNormally, "Write protect error writing drive A"},
        {"write-protect", "x,r,F", 0x53, false, machine::kTerminatedNormally, "Write protect error writing drive A"},
        {"write-protect", "a", 0, false, machine::kTerminatedByCriticalError, "Write protect error writing drive A"},
        {"critical", "r", 5, true, machine::kTerminatedNormally, "General failure writing drive A"},
        {"critical", "f", 0x53, false, machine::kTerminatedNormally, "General failure writing drive A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.keys);
        TestMachine& m = tm;
        std::filesystem::remove(m.floppy_dir() / "N.TXT");
        m.pc().floppy.faults = {};
        if (std::string(c.fault) == "write-protect")
            m.pc().floppy.faults.write_protect = true;
        else {
            m.pc().floppy.faults.critical_op = machine::FileOp::create;
            m.pc().floppy.faults.critical_nth = 1;
        }
        m.pc().termination = machine::kTerminatedNormally;
        m.type(c.keys);
        m.put_file("CRIT.COM", com({{0x100, kCreate}, {0x120, kName}}));
        machine::ProgramRun r = run("CRIT.COM");
        EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(m.pc().termination, c.termination);
        EXPECT_EQ(m.has_file("N.TXT"), c.created);
        std::string text = screen();
        EXPECT_THAT(text, HasSubstr(c.error));
        EXPECT_THAT(text, HasSubstr("Abort, Retry, Fail?"));
    }
}

// The program's own handler answers instead, with the documented registers,
// and nothing is drawn on the screen; Fail gives 53h, Retry goes again.
TEST_F(Interruptions, TheProgramsHandlerAnswersWithNothingOnTheScreen) {
    struct Case {
        bool write_protect;
        int answer;
        int status;
        int calls;
        std::uint8_t code;
    };
    const Case cases[] = {{true, 3, 0x53, 1, 0x00}, {false, 3, 0x53, 1, 0x0C}, {false, 1, 5, 1, 0x0C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::filesystem::remove(tm.floppy_dir() / "N.TXT");
        tm.pc().floppy.faults = {};
        tm.pc().floppy.faults.write_protect = c.write_protect;
        if (!c.write_protect) {
            tm.pc().floppy.faults.critical_op = machine::FileOp::any;
            tm.pc().floppy.faults.critical_nth = 1;
        }
        tm.put_file("OWN.COM", com({{0x100, set_vector(0x24) + kCreate},
                                    {0x120, kName},
                                    {0x130, bytes({c.answer, 0, 0, 0, 0, 0, 0})},
                                    {0x140, kCriticalHandler}}));
        machine::ProgramRun r = run("OWN.COM");
        EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(psp_byte(0x136), c.calls);
        EXPECT_EQ(psp_byte(0x133), 0x1F) << "AH: Fail and Retry allowed, data area, writing";
        EXPECT_EQ(psp_byte(0x132), 0x00) << "AL: drive A:";
        EXPECT_EQ(psp_byte(0x134), c.code) << "DI: the critical error";
        EXPECT_THAT(screen(), Not(HasSubstr("Abort")));
        expect_dos_vectors();
    }
}

// Ctrl-C read by a function that checks for it (08h) reaches INT 23h: DOS's
// own ends the program (after "^C"); a handler's IRET lets the call go on;
// a far return with the carry set ends it too.
TEST_F(Interruptions, CtrlCAtACheckedReadReachesInt23) {
    const std::string read_key = bytes({0xB4, 0x08, 0xCD, 0x21, 0xB4, 0x4C, 0xCD, 0x21});
    struct Case {
        const char* name;
        std::string program;
        const char* keys;
        int status;
        std::uint8_t termination;
    };
    const Case cases[] = {
        {"DOS's own", com({{0x100, read_key}}), "ctrl-c,x", 0, machine::kTerminatedByBreak},
        {"DOS's own, Ctrl-Break", com({{0x100, read_key}}), "ctrl-break,x", 0, machine::kTerminatedByBreak},
        {"IRET", com({{0x100, set_vector(0x23) + read_key}, {0x140, bytes({0xCF})}}), "ctrl-c,x", 'x',
         machine::kTerminatedNormally},
        {"IRET, Ctrl-Break", com({{0x100, set_vector(0x23) + read_key}, {0x140, bytes({0xCF})}}), "ctrl-break,x", 'x',
         machine::kTerminatedNormally},
        {"RETF with carry", com({{0x100, set_vector(0x23) + read_key}, {0x140, bytes({0xF9, 0xCB})}}), "ctrl-c,x", 0,
         machine::kTerminatedByBreak},
        {"a plain key", com({{0x100, read_key}}), "y", 'y', machine::kTerminatedNormally},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tm.pc().termination = machine::kTerminatedNormally;
        tm.type(c.keys);
        tm.put_file("BRK.COM", c.program);
        machine::ProgramRun r = run("BRK.COM");
        EXPECT_EQ(r.end, RunEnd::exited) << loader.crash_message();
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(tm.pc().termination, c.termination);
        expect_dos_vectors();
    }
    EXPECT_THAT(screen(), HasSubstr("^C"));
}

// 07h takes Ctrl-C and Ctrl-Break as the character 03h without a check; the
// break DOS noted then ends the program at the next call only with BREAK ON.
TEST_F(Interruptions, BreakOnChecksEveryCallBreakOffOnlyCharacterOnes) {
    const std::string program = com({{0x100, bytes({
                                                 0xB4, 0x07, 0xCD, 0x21,  // mov ah, 07h; int 21h
                                                 0x88, 0xC3,              // mov bl, al
                                                 0xB4, 0x2A, 0xCD, 0x21,  // mov ah, 2Ah; int 21h
                                                 0x88, 0xD8,              // mov al, bl
                                                 0xB4, 0x4C, 0xCD, 0x21,  // mov ah, 4Ch; int 21h
                                             })}});
    struct Case {
        bool break_on;
        const char* key;
        int status;
        std::uint8_t termination;
    };
    const Case cases[] = {
        {false, "ctrl-break", 3, machine::kTerminatedNormally},
        {true, "ctrl-break", 0, machine::kTerminatedByBreak},
        {true, "ctrl-c", 3, machine::kTerminatedNormally},
    };
    tm.put_file("SEVEN.COM", program);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.break_on ? " BREAK ON" : " BREAK OFF"));
        tm.pc().break_on = c.break_on;
        tm.pc().termination = machine::kTerminatedNormally;
        tm.type(c.key);
        machine::ProgramRun r = run("SEVEN.COM");
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(tm.pc().termination, c.termination);
    }
}

// INT 21h 33h reads and sets BREAK; a boot starts from the machine's setting.
TEST_F(Interruptions, BreakIsReadAndSetThroughInt21) {
    tm.put_file("SETBRK.COM", com({{0x100, bytes({
                                               0xB8, 0x01, 0x33, 0xB2, 0x01, 0xCD, 0x21,  // 3301h, DL = 1
                                               0xB8, 0x00, 0x33, 0xCD, 0x21,              // 3300h
                                               0x88, 0xD0, 0xB4, 0x4C, 0xCD, 0x21,        // DL is the status
                                           })}}));
    EXPECT_EQ(run("SETBRK.COM").exit_status, 1);
    EXPECT_TRUE(tm.pc().break_on);
    testing_support::post(tm.pc());
    EXPECT_FALSE(tm.pc().break_on);
}

// The program linked in: its handlers are the back end's own, called by the
// PC at their vectors; a failed call reports why, and DOS takes its own
// vectors back at the end.
TEST_F(Interruptions, TheLinkedInProgramsHandlersFailTheCallAndIgnoreTheBreak) {
    tm.pc().loader = nullptr;
    tm.pc().floppy.faults.write_protect = true;
    tm.pc().break_on = true;
    tm.type("ctrl-break");
    // The program runs in a process of its own: what it found comes back as its output.
    machine::ProgramRun r = tm.run_as_program([] {
        dos::own_interruptions();
        int created = dos::creat("A:\\N.TXT", 0);
        dos::perror("N.TXT");
        dos::raw::read_key();
        struct dos::date d;
        dos::getdate(&d);  // BREAK ON: the break noted at the key is answered here
        dos::printf("created %d, went on", created);
    });
    EXPECT_EQ(r.end, RunEnd::exited);
    EXPECT_EQ(r.err, "N.TXT: Permission denied\r\n");
    EXPECT_EQ(r.out, "created -1, went on");
    EXPECT_THAT(screen(), Not(HasSubstr("Abort")));
    expect_dos_vectors();
}

// A linked-in run whose create DOS's own handler fails at a general failure,
// answered F (the run has no handler of its own): what perror said.
std::string error_after_dos_failed_the_create(TestMachine& tm) {
    tm.pc().floppy.faults = {};
    tm.pc().floppy.faults.critical_op = machine::FileOp::create;
    tm.pc().floppy.faults.critical_nth = 1;
    tm.type("f");
    return tm
        .run_as_program([] {
            dos::creat("A:\\N.TXT", 0);
            dos::perror("N.TXT");
        })
        .err;
}

// Why a critical error failed a call is the run's own: a later run whose call
// DOS's handler failed (no handler of its own yet) does not report the
// write protection an earlier run's handler saw.
TEST_F(Interruptions, ALinkedInRunReportsOnlyItsOwnCriticalErrors) {
    tm.pc().loader = nullptr;
    tm.pc().floppy.faults.write_protect = true;
    machine::ProgramRun first = tm.run_as_program([] {
        dos::own_interruptions();
        dos::creat("A:\\N.TXT", 0);
        dos::perror("N.TXT");
    });
    EXPECT_EQ(first.err, "N.TXT: Permission denied\r\n");

    EXPECT_EQ(error_after_dos_failed_the_create(tm), "N.TXT: Input/output error\r\n");
    EXPECT_THAT(screen(), HasSubstr("General failure writing drive A"));
}

// A test's own calls of the program's code, outside any run, leave nothing
// in its data for the next test's machine either.
TEST(ProgramData, WhatATestsCallsLeftGoesWithItsMachine) {
    {
        TestMachine earlier;
        earlier.pc().floppy.faults.write_protect = true;
        dos::own_interruptions();
        EXPECT_EQ(dos::creat("A:\\N.TXT", 0), -1);
    }
    TestMachine tm;
    EXPECT_EQ(error_after_dos_failed_the_create(tm), "N.TXT: Input/output error\r\n");
}

// After Abort the boot file goes on with its next line; after a Ctrl-C that
// ended a program the command interpreter asks whether it should.
TEST_F(Interruptions, TheBootFileGoesOnAfterAbortAndAsksAfterCtrlC) {
    // DOS tells a program file by its first bytes, so a .COM image may be named CENTRIO.EXE.
    struct Case {
        const char* name;
        std::string program;
        const char* keys;
        std::size_t runs;
        const char* asked;
    };
    const std::string read_key = bytes({0xB4, 0x08, 0xCD, 0x21, 0xB4, 0x4C, 0xCD, 0x21});
    const Case cases[] = {
        {"Abort", com({{0x100, kCreate}, {0x120, kName}}), "a,a", 2, "Abort, Retry, Fail?"},
        {"Ctrl-C, then Y", com({{0x100, read_key}}), "ctrl-c,y", 1, "Terminate batch job (Y/N)? y"},
        {"Ctrl-C, then N", com({{0x100, read_key}}), "ctrl-c,q,n,x", 2, "Terminate batch job (Y/N)? n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        using namespace std::chrono;
        machine::power_on(m.pc(), *machine::find_profile("y2k-ready"), machine::TrueTime{sys_days{year{1999} / 6 / 15}},
                          machine::Speed::virtual_time);
        m.pc().loader = &loader;
        m.pc().floppy.faults.write_protect = true;
        m.put_file("CENTRIO.EXE", c.program);
        m.put_file("AUTOEXEC.BAT", "@ECHO OFF\r\nCENTRIO\r\nCENTRIO\r\n");
        m.type(c.keys);
        machine::Session session = machine::boot_until_done(m.pc());
        EXPECT_EQ(session.runs.size(), c.runs);
        std::string text;
        for (int r = 1; r <= 25; ++r) text += m.row(r) + "\n";
        EXPECT_THAT(text, HasSubstr(c.asked));
    }
}

// The two keys by name, as --keys takes them and the trace and report show them.
TEST(BreakKeys, AreNamedBothWays) {
    EXPECT_EQ(machine::key_from_name("ctrl-c"), machine::kCtrlC);
    EXPECT_EQ(machine::key_from_name("ctrl-break"), machine::kCtrlBreak);
    EXPECT_TRUE(machine::kCtrlBreak.ctrl_break);
    EXPECT_FALSE(machine::key_from_name("ctrl-x"));
    EXPECT_EQ(machine::key_name(3, 0), "ctrl-c");
    EXPECT_EQ(machine::key_name(0, 0), "ctrl-break");
    machine::Keyboard k;
    ASSERT_TRUE(machine::key_push(k, machine::kCtrlBreak));
    EXPECT_TRUE(k.break_pressed.load());
    EXPECT_EQ(machine::key_pop(k), 0);
    EXPECT_EQ(machine::key_pop(k), 0);
}

}  // namespace
