// SPDX-License-Identifier: MIT
// What the sweep does not show by itself: boot files and saved-time files
// that once cost the real time, and tests left unfinished before this run.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/run_pc.h"
#include "robust_support.h"

namespace {

using e2e::PcRun;
using namespace robust;
using ::testing::HasSubstr;

// The boot file starts the first part again after the restart, from a line
// outside the block: the saved time stays whole, the first part says why it
// stops, and the block's second part puts the clock back.
TEST(Unfinished, ABootFileThatRunsTheFirstPartAgainAfterTheRestartLosesNoTime) {
    PcRun pc("host");
    pc.prepare_floppy();
    pc.put("AUTOEXEC.BAT", "@ECHO OFF\r\nCENTRIO\r\n" + kStarting);
    EXPECT_EQ(pc.run({"--keys", kKeys, "--start", "1999-06-15 10:20:30"}), 0);
    ASSERT_EQ(pc.report()["runs"].size(), 3u);
    EXPECT_NE(pc.report()["runs"][1]["stdout"].get<std::string>().find(
                  "The test is part-way through: restart the PC with this disk in drive A:\n"
                  "and its second part puts the time back."),
              std::string::npos);
    EXPECT_EQ(pc.report()["runs"][2]["command_line"], "A:\\CENTRIO.EXE @");
    EXPECT_GE(clock_error(pc), -5.0);
    EXPECT_LE(clock_error(pc), 0.5);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
}

// Two blocks: both are armed and both reset, so after the whole test the
// second block starts a fresh first part, on the real time.
TEST(Unfinished, ABootFileWithTwoBlocksEndsOnTheRealTime) {
    PcRun pc("host");
    pc.prepare_floppy();
    pc.put("AUTOEXEC.BAT", kStarting + "ECHO between\r\n" + kStarting);
    EXPECT_EQ(pc.run({"--keys", "enter,enter,esc", "--start", "1999-06-15 10:20:30"}), 81);
    ASSERT_EQ(pc.report()["runs"].size(), 3u);
    EXPECT_GE(clock_error(pc), -5.0);
    EXPECT_LE(clock_error(pc), 0.5);
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), kStarting + "ECHO between\r\n" + kStarting);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
}

// A whole saved time, no second part to come and the clock on a test date:
// the first part puts the real time back from it before its welcome screen,
// says so there, and then offers the test as usual.
TEST(Unfinished, TheFirstPartPutsBackTheTimeOfATestNoSecondPartWillFinish) {
    PcRun pc("host");
    pc.prepare_floppy();
    // 1999-06-15 10:20:30, saved as the first part set the clock; the PC is
    // now on the test's date, twenty seconds after that set.
    pc.put("OLDTIME.DAT", little_endian(929442030));
    EXPECT_EQ(pc.run({"--keys", "esc", "--start", "2000-01-01 00:00:20"}), 81);
    EXPECT_THAT(pc.screen_text(1), HasSubstr("Your date and time, saved by a test that did not finish,"));
    EXPECT_THAT(pc.screen_text(1), HasSubstr("have been re-instated. Please check them."));
    // Twenty seconds and the six of the boot.
    EXPECT_EQ(pc.report()["clock"]["dos"].get<std::string>().substr(0, 17), "1999-06-15 10:20:");
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);

    // On the real time, a whole saved time is an old one: the test runs.
    PcRun fresh("host");
    fresh.prepare_floppy();
    fresh.put("OLDTIME.DAT", little_endian(929442030));
    fresh.run({"--keys", kKeys, "--start", "1999-06-16 08:00:00"});
    EXPECT_EQ(fresh.report()["runs"].size(), 2u);
    EXPECT_GE(clock_error(fresh), -5.0);
    EXPECT_LE(clock_error(fresh), 0.5);
}

// A clock still in the set's last second adds nothing; from the first
// second of 2000 on, the seconds past midnight are the time since the set.
TEST(Unfinished, ARestoreInTheSetsLastSecondAddsNoDay) {
    struct Case {
        const char* start;  // DOS starts six seconds later, after POST
        const char* restored;
    };
    const Case cases[] = {
        {"1999-12-31 23:59:53.00", "1999-06-15 10:20:30"},
        {"1999-12-31 23:59:54.50", "1999-06-15 10:20:30"},
        {"1999-12-31 23:59:58.00", "1999-06-15 10:20:34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        PcRun pc("host");
        pc.prepare_floppy();
        pc.put("OLDTIME.DAT", little_endian(929442030));
        pc.run({"--keys", "esc", "--start", c.start});
        EXPECT_EQ(pc.report()["clock"]["dos"].get<std::string>().substr(0, 19), c.restored);
    }
}

// A saved time that cannot be read once in the second part stays on the
// disk, is read again before the restore and carried with the seconds kept
// in memory: the clock comes back right and the closing screen says so.
TEST(Unfinished, ASavedTimeThatCannotBeReadOnceIsReadAgainForTheRestore) {
    for (const char* fault : {"fail=open:7", "fail=read:7"}) {
        SCOPED_TRACE(fault);
        PcRun pc("host");
        pc.prepare_floppy();
        // The second part's first open and read of OLDTIME.DAT, after the
        // year shift's look at the boot file (the restart's date is 2000)
        // and DOS's reads of its program file; the boot file rewritten to
        // keep the BIOS fix's verdict comes after it.
        pc.run({"--keys", kKeys, "--start", "1999-06-15 10:20:30", "--fault", fault});
        const auto& second = pc.report()["runs"][1];
        EXPECT_THAT(second["stdout"].get<std::string>(), HasSubstr("Can't access file A:\\OLDTIME.DAT"));
        EXPECT_EQ(pc.screen_row(pc.snapshot_count(), 2).substr(0, 41), "Your date and time have been re-instated.");
        EXPECT_GE(clock_error(pc), -5.0);
        EXPECT_LE(clock_error(pc), 0.5);
    }
}

// Counts the second part could not carry or DOS could not hold are a
// failed read, reported, never a garbled date; the clock goes back to where
// it stood and the closing screen says the real time could not be put back.
TEST(Unfinished, ASavedTimeOutside1980To2037IsReportedNotUsed) {
    for (std::uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(count);
        PcRun pc("host");
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT", kArmed);
        pc.put("OLDTIME.DAT", little_endian(count));
        EXPECT_EQ(pc.run({"--keys", kKeys, "--start", "2000-01-01 00:00:20"}), 0);
        const auto& run = pc.report()["runs"][0];
        EXPECT_THAT(run["stdout"].get<std::string>(), HasSubstr("Can't access file A:\\OLDTIME.DAT"));
        EXPECT_THAT(run["stderr"].get<std::string>(), HasSubstr(": Invalid data\n"));
        EXPECT_EQ(pc.screen_row(pc.snapshot_count(), 2).substr(0, 43), "Your date and time could not be re-instated");
        EXPECT_GE(clock_error(pc), -5.0);
        EXPECT_LE(clock_error(pc), 1.0);
        EXPECT_EQ(pc.file("OLDTIME.DAT"), little_endian(count));
    }
}

// Files of the floppy that are not plain files of its own: a FIFO named
// AUTOEXEC.BAK no longer hangs the PC (the backup cannot be made, the test
// says so and puts the clock back), and a hard link to a file outside is
// replaced by a file of the floppy's own, the outside one left alone.
TEST(Unfinished, AFifoOrAHardLinkOnTheFloppyChangesNothingOutsideIt) {
    PcRun fifo("host");
    fifo.prepare_floppy();
    ASSERT_EQ(::mkfifo((fifo.floppy() / "AUTOEXEC.BAK").c_str(), 0644), 0);
    EXPECT_EQ(fifo.run({"--keys", kKeys, "--start", "1999-06-15 10:20:30"}), 82);
    EXPECT_THAT(all_stdout(fifo), HasSubstr("Can't access file a:\\autoexec.bak"));
    EXPECT_EQ(fifo.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    EXPECT_GE(clock_error(fifo), -5.0);

    PcRun link("host");
    link.prepare_floppy();
    std::filesystem::path outside = link.floppy().string() + "-outside.txt";
    std::ofstream(outside) << "a file outside the floppy";
    ASSERT_EQ(::link(outside.c_str(), (link.floppy() / "AUTOEXEC.BAK").c_str()), 0);
    link.run({"--keys", kKeys, "--start", "1999-06-15 10:20:30"});
    EXPECT_EQ(e2e::slurp(outside), "a file outside the floppy");
    EXPECT_THAT(link.file("AUTOEXEC.BAK"), HasSubstr("ECHO Continuing Centurio..."));
    EXPECT_GE(clock_error(link), -5.0);
    EXPECT_LE(clock_error(link), 0.5);
    std::filesystem::remove(outside);
}

}  // namespace
