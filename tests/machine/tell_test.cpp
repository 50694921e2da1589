// SPDX-License-Identifier: MIT
// The host side's small parts of telling what happened: a run of the
// program in centurio-pc's own process, the terminal's status line, and the
// terminals it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <cstdlib>

#include "centrio.h"
#include "pc/boot.h"
#include "cli/front.h"
#include "run/outcome.h"
#include "pc/process.h"
#include "pc/test_disk.h"
#include "dos/clock_and_chip.h"
#include "hw/rtc.h"
#include "platform/console.h"
#include "program/program_image.h"
#include "support.h"

namespace {

using ::testing::HasSubstr;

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

// An exception from within the run goes up past it, and the next run finds
// nothing of it: the loader still runs CENTRIO.EXE as the linked-in program.
TEST(RunHere, AnExceptionFromTheRunLeavesNothingForTheNext) {
    struct Thrown {};
    testing_support::TestMachine tm;
    auto throws = +[](int, char*[]) -> int {
        results.CMOSRol = 1;
        throw Thrown{};
    };
    EXPECT_THROW(machine::run_program(tm.pc(), {throws, centrio_image().state}, {"A:\\CENTRIO.EXE"}), Thrown);
    testing_support::TestMachine next;
    machine::LinkedProgramLoader loader({&touches_its_data, centrio_image().state}, {});
    seen_at_start = -1;
    machine::ProgramRun r = loader.run(next.pc(), {"A:\\CENTRIO.EXE"});
    EXPECT_EQ(r.end, machine::RunEnd::exited);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(seen_at_start, 0);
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
    EXPECT_THROW(machine::run_program(tm.pc(), image, {"A:\\CENTRIO.EXE"},
                                      [&] {
                                          if (++calls == 3) throw Stop{};
                                      }),
                 Stop);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(tm.pc().halt, machine::Halt::power_off);
}

// The stopped run goes up as an exception past the program's data: the next
// run in this process still starts from it as it was.
TEST_F(RunBeside, TheRunAfterAStoppedOneStartsFromFreshData) {
    struct Stop {};
    EXPECT_THROW(machine::run_program(tm.pc(), image, {"A:\\CENTRIO.EXE"}, [] { throw Stop{}; }), Stop);
    EXPECT_EQ(results.BIOSFix, 0);
    testing_support::TestMachine next;
    auto status_is_what_it_found = +[](int, char*[]) { return static_cast<int>(results.BIOSFix); };
    machine::ProgramRun r =
        machine::run_program(next.pc(), {status_is_what_it_found, image.state}, {"A:\\CENTRIO.EXE"});
    EXPECT_EQ(r.end, machine::RunEnd::exited);
    EXPECT_EQ(r.exit_status, 0);
}

// Keys typed ahead leave the program no wait, yet every screen it read a key
// at is read: the results are what was shown.
TEST(ScreensSeen, KeysTypedAheadStillHaveTheGridRead) {
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    ASSERT_FALSE(machine::prepare_test_disk(tm.floppy_dir()).has_value());
    machine::power_on(m, *machine::find_profile("at-no-fix"),
                      machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 15}},
                      machine::Speed::virtual_time);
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
    machine::power_on(
        m, *machine::find_profile("y2k-ready"),
        machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 12 / 31}} + std::chrono::hours{23},
        machine::Speed::virtual_time);
    // DOS takes its date from the chip as it boots.
    machine::dos_boot_clock(m);
    machine::advance(m.clock, std::chrono::milliseconds{12'345});
    // DOS and the chip agree with the true time: the chip is not named.
    std::string line = machine::display::fit_status(machine::cli::status_line(m, "y2k-ready", 2), 200);
    EXPECT_TRUE(std::regex_match(
        line,
        std::regex(
            R"(true 1999-12-31 23:00:\d\d   DOS 1999-12-31 23:00:\d\d   y2k-ready   boot 2   machine time \d+\.\d s)")))
        << line;
}

// The rollover as a person watches it: DOS's date and, when it stands apart
// from DOS by two seconds or more, the chip's.
TEST(StatusLine, ShowsTheChipWhereItStandsApartFromDos) {
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    machine::power_on(m, *machine::find_profile("at-no-fix"),
                      machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 12 / 31}} +
                          std::chrono::hours{23} + std::chrono::minutes{59} + std::chrono::seconds{40},
                      machine::Speed::virtual_time);
    machine::advance(m.clock, std::chrono::milliseconds{5'000});
    const int chip_second =
        machine::rtc_read_datetime(m.rtc, m.bios.config.century_register, machine::now(m.clock)).second;
    auto dos_at = [&](int seconds_ahead) {
        int second = chip_second + seconds_ahead;
        machine::dos_start(m.dos_clock, {1999, 12, 31}, {23, 59, second, 0}, machine::now(m.clock));
        return machine::display::fit_status(machine::cli::status_line(m, "at-no-fix", 1), 200);
    };
    EXPECT_EQ(dos_at(1).find("RTC"), std::string::npos) << dos_at(1);
    std::string apart = dos_at(2);
    EXPECT_NE(apart.find("   RTC 1999-12-31 23:59:4"), std::string::npos) << apart;
    // Past midnight the plain chip's century stays behind: the AT's 1900.
    machine::advance(m.clock, std::chrono::seconds{18});
    std::string rolled = machine::display::fit_status(machine::cli::status_line(m, "at-no-fix", 1), 200);
    EXPECT_NE(rolled.find("DOS 2000-01-01 00:00:0"), std::string::npos) << rolled;
    EXPECT_NE(rolled.find("RTC 1900-01-01 00:00:0"), std::string::npos) << rolled;
}

// A narrow terminal drops whole fields, the machine time first and the true
// time last; one that is left out does not keep a smaller one out.
TEST(StatusLine, ANarrowTerminalDropsWholeFieldsTheLeastImportantFirst) {
    testing_support::TestMachine tm;
    machine::Machine& m = tm.pc();
    machine::power_on(m, *machine::find_profile("at-no-fix"),
                      machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 12 / 31}} +
                          std::chrono::hours{23} + std::chrono::minutes{59} + std::chrono::seconds{58},
                      machine::Speed::virtual_time);
    machine::dos_boot_clock(m);
    // Past midnight: DOS in 2000, the plain chip in 1900, the machine time 4.0 s.
    machine::advance(m.clock, std::chrono::milliseconds{4'000});
    const machine::display::StatusFields fields = machine::cli::status_line(m, "at-no-fix", 1);
    const std::string all = machine::display::fit_status(fields, 200);
    ASSERT_TRUE(std::regex_match(
        all,
        std::regex(
            R"(true 2000-01-01 00:00:0\d   DOS 2000-01-01 00:00:0\d   RTC 1900-01-01 00:00:0\d   at-no-fix   boot 1   machine time 4\.0 s)")))
        << all;
    // true 24, DOS 23, RTC 23, at-no-fix 9, boot 1 6, machine time 18; three blanks apart.
    struct Case {
        int columns;
        const char* shows;  // the fields by their first words
    };
    const Case cases[] = {
        {118, "true DOS RTC at-no-fix boot machine"},
        {117, "true DOS RTC at-no-fix boot"},
        {88, "true DOS RTC at-no-fix"},
        {87, "true DOS RTC boot"},
        {80, "true DOS RTC"},
        {75, "true DOS at-no-fix boot"},
        {61, "true DOS boot"},
        {50, "true DOS"},
        {49, "true at-no-fix boot"},
        {23, "DOS"},
        {5, ""},
    };
    for (const Case& c : cases) {
        const std::string line = machine::display::fit_status(fields, c.columns);
        EXPECT_LE(line.size(), static_cast<std::size_t>(c.columns)) << line;
        std::string firsts;
        for (const auto& f : fields)
            if (!f.text.empty() && line.find(f.text) != std::string::npos)
                firsts.append(firsts.empty() ? "" : " ").append(f.text, 0, f.text.find(' '));
        EXPECT_EQ(firsts, c.shows) << c.columns << ": " << line;
    }
}

TEST(Terminal, OnlyATerminalThatCanShowTheScreenIsTaken) {
    const char* before = std::getenv("TERM");
    std::string saved = before ? before : "";
    setenv("TERM", "dumb", 1);
    EXPECT_THAT(machine::cli::unusable_terminal().value_or(""), HasSubstr("'dumb'"));
    setenv("TERM", "no-such-terminal-9", 1);
    EXPECT_THAT(machine::cli::unusable_terminal().value_or(""), HasSubstr("unknown terminal 'no-such-terminal-9'"));
    unsetenv("TERM");
    EXPECT_TRUE(machine::cli::unusable_terminal().has_value());
    setenv("TERM", "xterm", 1);
    EXPECT_FALSE(machine::cli::unusable_terminal().has_value());
    if (before)
        setenv("TERM", saved.c_str(), 1);
    else
        unsetenv("TERM");
}

}  // namespace
