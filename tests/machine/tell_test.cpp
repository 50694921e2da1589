// The host side's small parts of telling what happened: a run of the
// program in centurio-pc's own process, the terminal's status line, and the
// terminals it refuses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "centrio.h"
#include "host/boot.h"
#include "host/cli/front.h"
#include "host/process.h"
#include "platform/console.h"
#include "platform/sim/program_image.h"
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
        machine::ProgramRun r = machine::run_program_here(tm.pc(), image, {"A:\\CENTRIO.EXE"});
        EXPECT_EQ(r.end, machine::RunEnd::exited);
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(seen_at_start, 0) << run;
        EXPECT_EQ(results.CMOSRol, 0);
    }
}

TEST(RunHere, AHaltEndsTheRunAtOnceAndItsDataIsPutBack) {
    testing_support::TestMachine tm;
    machine::ProgramImage image{&waits_for_a_key, centrio_image().state};
    machine::ProgramRun r = machine::run_program_here(tm.pc(), image, {"A:\\CENTRIO.EXE"});
    EXPECT_EQ(r.end, machine::RunEnd::keys_exhausted);
    EXPECT_EQ(results.BIOSFix, 0);
    EXPECT_EQ(results.BIOSLeap, 0);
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
