// The host side's small parts of telling what happened: a run of the
// program in centurio-pc's own process, the terminal's status line, and the
// terminals it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "centrio.h"
#include "pc/boot.h"
#include "cli/front.h"
#include "run/outcome.h"
#include "pc/process.h"
#include "pc/test_disk.h"
#include "platform/console.h"
#include "program/program_image.h"
#include "support.h"

namespace {

int seen_at_start = -1;

int touches_its_data(int, char*[]) {
    seen_at_start = results.CMOSRol;
    results.CMOSRol = 1;
    return 3;
}

// Waits for a key no one will type: the machine halts inside the call.
int waits_for_a_key(int, char*[]) {
    results.BIOSFix = 1;
    dos::getch();
    results.BIOSLeap = 1;  // never reached
    return 0;
}

TEST(RunHere, EachRunStartsFromTheProgramsDataAsItWasAndLeavesItSo) {
    testing_support::TestMachine tm;
    machine::ProgramImage image{&touches_its_data, centrio_image().state};
    ASSERT_FALSE(image.state.empty());
    for (int run = 0; run < 2; ++run) {
        machine::ProgramRun r = machine::run_program(tm.pc(), image, {"A:\\CENTRIO.EXE"});
        EXPECT_EQ(r.end, machine::RunEnd::exited);
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(seen_at_start, 0) << run;
        EXPECT_EQ(results.CMOSRol, 0);
    }
}

TEST(RunHere, AHaltEndsTheRunAtOnceAndItsDataIsPutBack) {
    testing_support::TestMachine tm;
    machine::ProgramImage image{&waits_for_a_key, centrio_image().state};
    machine::ProgramRun r = machine::run_program(tm.pc(), image, {"A:\\CENTRIO.EXE"});
    EXPECT_EQ(r.end, machine::RunEnd::keys_exhausted);
    EXPECT_EQ(results.BIOSFix, 0);
    EXPECT_EQ(results.BIOSLeap, 0);
}

// Beside a caller (the terminal) the program runs on a thread of its own:
// the caller keeps typing while it waits, and a caller that stops ends it.
class RunBeside : public ::testing::Test {
protected:
    RunBeside() {
        machine::power_on(tm.pc(), *machine::find_profile("y2k-ready"), machine::TrueTime{}, machine::Speed::real);
        tm.pc().keyboard.scripted = false;
    }
    static int key_is_the_status(int, char*[]) {
        results.BIOSFix = 1;
        return dos::getch();
    }
    testing_support::TestMachine tm;
    machine::ProgramImage image{&key_is_the_status, centrio_image().state};
};

TEST_F(RunBeside, CallerKeepsTypingWhileTheProgramWaits) {
    int calls = 0;
    machine::ProgramRun r = machine::run_program(tm.pc(), image, {"A:\\CENTRIO.EXE"}, [&] {
        if (++calls == 3) machine::key_push(tm.pc().keyboard, {'k', 0});
    });
    EXPECT_EQ(r.end, machine::RunEnd::exited);
    EXPECT_EQ(r.exit_status, 'k');
    EXPECT_GE(calls, 3);
    EXPECT_EQ(results.BIOSFix, 0);
}

TEST_F(RunBeside, CallerThatStopsEndsTheWaitingProgram) {
    struct Stop {};
    int calls = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(machine::run_program(tm.pc(), image, {"A:\\CENTRIO.EXE"}, [&] {
                     if (++calls == 3) throw Stop{};
                 }),
                 Stop);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(tm.pc().halt, machine::Halt::power_off);
}

// Keys typed ahead leave the program no wait, yet every screen it read a key
// at is read: the results are what was shown.
TEST(ScreensSeen, KeysTypedAheadStillHaveTheGridRead) {
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    ASSERT_FALSE(machine::prepare_test_disk(tm.floppy_dir()).has_value());
    machine::power_on(m, *machine::find_profile("at-no-fix"),
                      machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}}, machine::Speed::virtual_time);
    machine::floppy_attach(m.floppy, tm.floppy_dir());
    for (int i = 0; i < 3; ++i) machine::key_push(m.keyboard, {13, 0});
    machine::LinkedProgramLoader loader(centrio_image(), {});
    m.loader = &loader;
    machine::Session s = machine::boot_until_done(m);
    machine::on_run_end(m);
    machine::RunOutcome o = machine::decide_outcome(m, s, false, "");
    EXPECT_EQ(m.screens_seen.key_waits, 0);
    EXPECT_EQ(o.outcome, machine::Outcome::completed) << o.detail;
    ASSERT_EQ(o.grid.size(), 7u);
    EXPECT_EQ(o.grid[3].text, "Fail");
    EXPECT_EQ(o.advice.size(), 2u);
}

TEST(StatusLine, NamesTheMachineItsClocksAndTheBoot) {
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    m.power_on = machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 12 / 31}} + std::chrono::hours{23};
    machine::advance(m.clock, std::chrono::milliseconds{12'345});
    EXPECT_EQ(machine::cli::status_line(m, "at-no-fix", 2),
              "at-no-fix   machine time 12.3 s   true time 1999-12-31 23:00:12   boot 2");
}

TEST(Terminal, OnlyATerminalThatCanShowTheScreenIsTaken) {
    const char* before = std::getenv("TERM");
    std::string saved = before ? before : "";
    setenv("TERM", "dumb", 1);
    EXPECT_NE(machine::cli::unusable_terminal().value_or("").find("'dumb'"), std::string::npos);
    setenv("TERM", "no-such-terminal-9", 1);
    EXPECT_NE(machine::cli::unusable_terminal().value_or("").find("unknown terminal 'no-such-terminal-9'"), std::string::npos);
    unsetenv("TERM");
    EXPECT_TRUE(machine::cli::unusable_terminal().has_value());
    setenv("TERM", "xterm", 1);
    EXPECT_FALSE(machine::cli::unusable_terminal().has_value());
    if (before) setenv("TERM", saved.c_str(), 1);
    else unsetenv("TERM");
}

}  // namespace
