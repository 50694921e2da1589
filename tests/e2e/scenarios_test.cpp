// SPDX-License-Identifier: MIT
// Ways a test run can go besides the straight road: refusals, waits, odd
// keys, lost files and faulty disks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pc/test_disk.h"
#include "run_pc.h"

namespace {

using e2e::at;
using e2e::kIn1999;
using e2e::PcRun;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kArmed = "REM ----- Start of Centurio -----\r\n"
                           "@ECHO OFF\r\n"
                           "ECHO Continuing Centurio...\r\n"
                           "CENTRIO @\r\n"
                           "REM ----- End of Centurio -----\r\n";

class Scenarios : public ::testing::TestWithParam<const char*> {};

double clock_error(const PcRun& pc) { return pc.report()["clock"]["error_seconds"]; }

// A clock the test never set: DOS took it from the chip's whole seconds at boot.
void expect_untouched(const PcRun& pc) {
    EXPECT_LE(clock_error(pc), 0.1);
    EXPECT_GT(clock_error(pc), -1.1);
}

// A clock the test put back: at most the few seconds the restore's whole
// seconds and its waits lose, never a second ahead.
void expect_put_back(const PcRun& pc) {
    EXPECT_LE(clock_error(pc), 1.0);
    EXPECT_GE(clock_error(pc), -5.0);
}

TEST_P(Scenarios, EscOnTheWelcomeScreenChangesNothing) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", "f1,x,esc", "--start", "1999-07-01 08:00:00"}), 81);
    EXPECT_EQ(pc.snapshot_count(), 4);                // three key waits and the end
    EXPECT_EQ(pc.screen_text(1), pc.screen_text(3));  // ignored keys leave the screen as it was
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
    EXPECT_FALSE(pc.has("AUTOEXEC.BAK"));
    expect_untouched(pc);
    EXPECT_EQ(pc.report()["runs"].size(), 1u);
}

TEST_P(Scenarios, StartedJustBeforeTheYear2000TheWaitPastMidnightEndsAtTheCenturyScreen) {
    PcRun pc(GetParam());
    // Six seconds of boot bring the welcome screen to 23:59:56.
    EXPECT_EQ(pc.run({"--keys", "enter,enter", "--start", "1999-12-31 23:59:50"}), 80);
    EXPECT_THAT(pc.screen_text(2), HasSubstr("already running in the 21st century!"));
    EXPECT_EQ(pc.file("OLDTIME.DAT"), "");
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    expect_untouched(pc);
}

// The welcome screen is left at the boot's six seconds: DOS then reads
// 23:59:54.00, too early for the wait past midnight, or 23:59:55.00, the
// first second of it, after which the date is already in 2000.
TEST_P(Scenarios, WaitPastMidnightStartsAtFiveSecondsToIt) {
    struct Case {
        const char* start;
        const char* outcome;
        std::size_t runs;
        int status;
    };
    const Case cases[] = {
        {"1999-12-31 23:59:48", "completed", 2, 0},
        {"1999-12-31 23:59:49", "refused", 1, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        PcRun pc(GetParam());
        EXPECT_EQ(pc.run({"--keys", "enter,enter", "--start", c.start}), c.status);
        EXPECT_EQ(pc.report()["outcome"], c.outcome);
        EXPECT_EQ(pc.report()["runs"].size(), c.runs);
    }
}

TEST_P(Scenarios, StartedCloseToAnOrdinaryMidnightTheTestRunsOnTheNextDay) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", "enter,enter", "--start", "1999-06-15 23:59:50"}), 0);
    EXPECT_EQ(pc.report()["runs"].size(), 2u);
    EXPECT_EQ(pc.report()["clock"]["true"].get<std::string>().substr(0, 10), "1999-06-16");
    expect_put_back(pc);
}

TEST_P(Scenarios, KeysOtherThanEnterAreIgnoredAtTheSummaryPrompt) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", "enter,esc,space,f10,left,q,enter"}), 0);
    // Screen1, then the prompt waits for six keys until Enter comes.
    for (int n = 2; n <= 7; ++n) {
        EXPECT_EQ(at(pc.screen_row(n, 23), 27, 25), " Press [Enter] to Finish ") << n;
        EXPECT_EQ(pc.screen_text(n), pc.screen_text(2)) << n;
    }
    EXPECT_EQ(pc.snapshot_count(), 8);
}

TEST_P(Scenarios, KeyScriptRunningOutStopsInsteadOfWaiting) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", "enter"}), 65);
    EXPECT_THAT(pc.err(), HasSubstr("key script ran out"));
    EXPECT_EQ(pc.report()["exit_status"], 65);
    EXPECT_EQ(pc.report()["runs"][1]["end"], "keys-exhausted");
}

// Without a saved time the test runs to its end, looks for the file once
// more before the restore, puts the clock back where it stood before the
// leap-year test and says the real time could not be put back.
TEST_P(Scenarios, SavedTimeMissingBeforeTheSecondPartIsReportedAndTheClockKeptWhereItWas) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    pc.put("AUTOEXEC.BAT", kArmed);
    // As after a restart on a sound machine: the chip reads the year 2000.
    EXPECT_EQ(pc.run({"--keys", "enter", "--start", "2000-01-01 00:00:20"}), 0);
    const auto& run = pc.report()["runs"][0];
    EXPECT_EQ(run["command_line"], "A:\\CENTRIO.EXE @");
    std::string out = run["stdout"];
    EXPECT_THAT(out, HasSubstr("\n\nCan't access file A:\\OLDTIME.DAT"));
    EXPECT_EQ(run["stderr"], ": No such file or directory\n: No such file or directory\n");
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), e2e::kBlockAlone);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
    EXPECT_EQ(pc.screen_row(pc.snapshot_count(), 2).substr(0, 53),
              "Your date and time could not be re-instated. Please s");
    expect_put_back(pc);
}

TEST_P(Scenarios, SavedTimeShorterThanFourBytesIsReportedLikeAMissingOne) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    pc.put("AUTOEXEC.BAT", kArmed);
    pc.put("OLDTIME.DAT", "\x01\x02");
    EXPECT_EQ(pc.run({"--keys", "enter", "--start", "2000-01-01 00:00:20"}), 0);
    std::string out = pc.report()["runs"][0]["stdout"];
    EXPECT_THAT(out, HasSubstr("Can't access file A:\\OLDTIME.DAT"));
    // Kept: what cannot be read is never taken for a saved time, nor thrown away.
    EXPECT_EQ(pc.file("OLDTIME.DAT"), "\x01\x02");
    expect_put_back(pc);
}

TEST_P(Scenarios, MissingResetProgramLeavesTheBlockArmedAndTheSavedTime) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    std::filesystem::remove(pc.floppy() / "RESET.COM");
    // Not a status of the results: bios-no-2000's own would be 2. The row it failed is in the log.
    EXPECT_EQ(pc.run({"--machine", "bios-no-2000", "--keys", "enter"}), 83);
    EXPECT_EQ(pc.report()["results"]["status"], 83);
    EXPECT_THAT(pc.report()["log_line"].get<std::string>(),
                EndsWith("  results 42  FP-----  status 83  restart failed"));
    const auto& run = pc.report()["runs"][0];
    EXPECT_EQ(run["stderr"], "exec error: No such file or directory\n");
    EXPECT_NE(
        run["stdout"].get<std::string>().find("\n\nResetting PC...\n\nThe PC could not be restarted. Restart it by "
                                              "hand, with this disk in drive A:,\nto go on with the test."),
        std::string::npos);
    EXPECT_THAT(pc.file("AUTOEXEC.BAT"), HasSubstr("CENTRIO B\r\n"));
    // The saved time, and the chip's reading after the rollover.
    EXPECT_EQ(pc.file("OLDTIME.DAT").size(), 14u);
    EXPECT_EQ(pc.report()["boots"], 1);
}

TEST_P(Scenarios, BootFileAroundTheBlockComesBackByteForByte) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    const std::string boot = std::string("@ECHO OFF\r\nREM before the block\r\nPROMPT $P$G\r\n") +
                             machine::kFreshAutoexec + "ECHO after the block\r\nREM last line\r\n";
    pc.put("AUTOEXEC.BAT", boot);
    EXPECT_EQ(pc.run({"--keys", "enter,enter"}), 0);
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), boot);
    EXPECT_EQ(pc.report()["runs"].size(), 2u);
}

TEST_P(Scenarios, WriteProtectedDiskStopsBeforeTheClockIsTouched) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", "enter", "--fault", "write-protect"}), 82);
    const auto& run = pc.report()["runs"][0];
    std::string out = run["stdout"];
    EXPECT_THAT(out, HasSubstr("\n\nCan't access file A:\\OLDTIME.DAT"));
    EXPECT_THAT(run["stderr"].get<std::string>(), HasSubstr(": Permission denied\n"));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    expect_untouched(pc);
}

TEST_P(Scenarios, SavedTimeThatCannotBeWrittenPutsTheClockBackAtOnce) {
    PcRun pc(GetParam());
    // Room for two bytes only: OLDTIME.DAT is created but not written whole.
    EXPECT_EQ(pc.run({"--keys", "enter", "--fault", "disk-full=2", "--start", kIn1999}), 82);
    const auto& run = pc.report()["runs"][0];
    EXPECT_THAT(run["stdout"].get<std::string>(), HasSubstr("Can't access file A:\\OLDTIME.DAT"));
    EXPECT_THAT(run["stdout"].get<std::string>(), Not(HasSubstr("Waiting for system date")));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    expect_put_back(pc);
}

TEST_P(Scenarios, BootFileThatCannotBeArmedPutsTheClockBack) {
    PcRun pc(GetParam());
    // Creating AUTOEXEC.BAK fails: the copy is reported and the boot file left alone.
    EXPECT_EQ(pc.run({"--machine", "at-no-fix", "--keys", "enter", "--fault", "fail=create:2", "--start", kIn1999}),
              82);
    EXPECT_EQ(pc.report()["results"]["status"], 82);
    // The rollover's verdicts are kept in the log, beside how the test ended.
    EXPECT_THAT(pc.report()["log_line"].get<std::string>(),
                EndsWith("  results 41  PF-----  status 82  stopped: cannot arm AUTOEXEC.BAT"));
    const auto& run = pc.report()["runs"][0];
    EXPECT_THAT(run["stdout"].get<std::string>(), HasSubstr("Can't access file a:\\autoexec.bak"));
    EXPECT_THAT(run["stdout"].get<std::string>(), Not(HasSubstr("Resetting PC")));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    expect_put_back(pc);
}

TEST_P(Scenarios, BootFileWithoutABlockIsNotArmedAndTheClockComesBack) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    pc.put("AUTOEXEC.BAT", "@ECHO OFF\r\nCENTRIO\r\n");
    EXPECT_EQ(pc.run({"--machine", "at-bios-fix", "--keys", "enter", "--start", kIn1999}), 82);
    EXPECT_EQ(pc.report()["results"]["status"], 82);
    EXPECT_THAT(pc.report()["log_line"].get<std::string>(),
                EndsWith("  PF-----  status 82  stopped: cannot arm AUTOEXEC.BAT"));
    std::string out = pc.report()["runs"][0]["stdout"];
    EXPECT_THAT(out, HasSubstr("\n\nNo Centurio block in A:\\AUTOEXEC.BAT"));
    EXPECT_THAT(out, Not(HasSubstr("Resetting PC")));
    EXPECT_EQ(pc.report()["boots"], 1);
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "@ECHO OFF\r\nCENTRIO\r\n");
    expect_put_back(pc);
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Scenarios, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
