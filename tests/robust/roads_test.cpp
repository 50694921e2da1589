// SPDX-License-Identifier: MIT
// The roads a real PC takes between the two parts: saved times no test
// left, second parts days after the restart, boot files typed by hand or
// renamed with difficulty, and the program started from another drive.
// Each on both CPUs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "e2e/run_pc.h"
#include "robust_support.h"

namespace {

using e2e::PcRun;
using namespace robust;
using ::testing::HasSubstr;
using ::testing::Not;

// 1999-06-15 10:20:30 and 10:30:00 as seconds counts.
constexpr std::uint32_t kSaved = 929442030;
constexpr std::uint32_t kJune15 = 929442600;

std::string dos_clock(const PcRun& pc) { return pc.report()["clock"]["dos"]; }
std::string closing(const PcRun& pc) { return pc.screen_row(pc.snapshot_count(), 2); }

void expect_real_time(const PcRun& pc) {
    EXPECT_GE(clock_error(pc), -5.0) << dos_clock(pc);
    EXPECT_LE(clock_error(pc), 0.5) << dos_clock(pc);
}

class Roads : public ::testing::TestWithParam<const char*> {};

// A saved time is trusted only where a test left it: one from 2000 on, or
// found with the clock off the test's dates, is no test's; the test runs
// as on a fresh disk and the clock ends on the real time.
TEST_P(Roads, ASavedTimeNoTestLeftMovesNoClock) {
    struct Case {
        const char* name;
        std::string saved;
    };
    const Case cases[] = {
        {"a day ahead of the clock", little_endian(kJune15 + 86400)},
        {"two weeks behind", little_endian(kJune15 - 14 * 86400)},
        {"four letters, a count of 2023", "abcd"},
        {"one from 2000", little_endian(946684800 + 3600)},
        {"two bytes", "\x01\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("OLDTIME.DAT", c.saved);
        EXPECT_EQ(pc.run({"--keys", kKeys, "--start", "1999-06-15 10:30:00"}), 0) << pc.err();
        EXPECT_EQ(pc.report()["runs"].size(), 2u);
        EXPECT_THAT(all_stdout(pc), Not(HasSubstr("saved by a test that did not finish")));
        expect_real_time(pc);
        EXPECT_FALSE(pc.has("OLDTIME.DAT"));
    }
}

// The first part that puts the clock back itself, the block not armed,
// spends the saved time: the floppy taken to the next PC moves its clock
// no more.
TEST_P(Roads, AFloppyCarriedOnAfterArmingFailedMovesTheNextPcsClockNoMore) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    // The backup of the boot file cannot be made: the block is not armed.
    pc.run({"--keys", kKeys, "--start", "1999-06-15 10:30:00", "--fault", "fail=create:2"});
    EXPECT_EQ(pc.report()["runs"].size(), 1u);
    expect_real_time(pc);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));

    EXPECT_EQ(pc.run({"--keys", kKeys, "--start", "1999-07-01 08:00:00"}), 0);
    EXPECT_EQ(pc.report()["runs"].size(), 2u);
    expect_real_time(pc);
}

// A second part started any day after the restart (a PC switched off after
// it, or one that booted its hard disk first) runs from the first part's
// saved time and counts the whole days the clock ran on in 2000; a date past
// 2000 tells nothing of them, and the closing screen says so. Only a whole
// leap-year saved time found on its own dates is that test's.
TEST_P(Roads, ASecondPartStartedDaysAfterTheRestartCountsTheDaysIn2000) {
    struct Case {
        const char* name;
        const char* start;
        bool has_feb;
        std::string feb;  // OLDTIME.FEB's bytes
        std::uint32_t base;
        const char* date;
        bool reinstated = true;
    };
    const std::string other = little_endian(kSaved + 5 * 3600);
    const Case cases[] = {
        {"straight after", "2000-01-01 00:00:20", false, "", kSaved, "1999-06-15"},
        {"a day after", "2000-01-02 00:00:20", false, "", kSaved, "1999-06-16"},
        {"three days after", "2000-01-04 00:00:20", false, "", kSaved, "1999-06-18"},
        {"a month after", "2000-02-01 00:00:20", false, "", kSaved, "1999-07-16"},
        {"after the leap day, no leap-year saved time", "2000-03-05 00:00:20", false, "", kSaved, "1999-08-18"},
        {"the year's last day", "2000-12-31 00:00:20", false, "", kSaved, "2000-06-14"},
        {"past 2000", "2001-01-02 00:00:20", false, "", kSaved, "1999-06-15", false},
        // What a power cut between its create and its write leaves.
        {"an empty leap-year saved time", "2000-03-05 00:00:20", true, "", kSaved, "1999-08-18"},
        {"a leap-year saved time before its dates", "2000-01-02 00:00:20", true, other, kSaved, "1999-06-16"},
        {"a leap-year saved time on its dates", "2000-02-29 00:00:20", true, other, kSaved + 5 * 3600, "1999-06-15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT", kArmed);
        pc.put("OLDTIME.DAT", little_endian(kSaved));
        if (c.has_feb) pc.put("OLDTIME.FEB", c.feb);
        // The chip in 2001 at the second part's start fails row 12 (4).
        EXPECT_EQ(pc.run({"--keys", kKeys, "--start", c.start}), c.reinstated ? 0 : 4) << pc.err();
        EXPECT_THAT(all_stdout(pc), Not(HasSubstr("Can't access file")));
        EXPECT_THAT(closing(pc), ::testing::StartsWith(c.reinstated ? "Your date and time have been re-instated."
                                                                    : "Your date and time could not be re-instated."));
        EXPECT_EQ(pc.screen_text(pc.snapshot_count()).find("may be days behind") != std::string::npos, !c.reinstated);
        EXPECT_EQ(dos_clock(pc).substr(0, 10), c.date);
        // The time of day: the base's plus the true time of day, less the
        // fractions the test drops.
        const std::string t = pc.report()["clock"]["true"];
        double true_of_day =
            std::stoi(t.substr(11, 2)) * 3600 + std::stoi(t.substr(14, 2)) * 60 + std::stod(t.substr(17));
        const std::string d = dos_clock(pc);
        double dos_of_day =
            std::stoi(d.substr(11, 2)) * 3600 + std::stoi(d.substr(14, 2)) * 60 + std::stod(d.substr(17));
        double base_of_day = c.base % 86400;
        EXPECT_NEAR(dos_of_day - base_of_day - true_of_day, -2.5, 2.6) << d << " / " << t;
        EXPECT_FALSE(pc.has("OLDTIME.DAT"));
        EXPECT_FALSE(pc.has("OLDTIME.FEB"));
        EXPECT_EQ(pc.file("AUTOEXEC.BAT"), kStarting);
    }
}

// A boot file typed by hand: bare line feeds (its first rewrite a rebuild
// under another name) and an end marker as the last line without a line
// end. A rename that fails puts the boot file back from the rebuilt copy.
TEST_P(Roads, ABootFileTypedByHandRunsTheTestAndIsNeverMissing) {
    const std::string lf_text =
        "@ECHO OFF\nREM typed by hand\nREM ----- Start of Centurio -----\n"
        "@ECHO OFF\nECHO Starting Centurio...  \nCENTRIO  \nREM ----- End of Centurio -----\nECHO done\n";
    const std::string no_end = "@ECHO OFF\r\n" + kStarting.substr(0, kStarting.size() - 2);
    struct Case {
        const char* name;
        std::string boot;
        std::vector<std::string> more;
        std::string after;  // the boot file at the end
        const char* told;   // on the first part's output, when anything
    };
    auto crlf = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    };
    const Case cases[] = {
        {"bare line feeds", lf_text, {}, crlf(lf_text), nullptr},
        {"bare line feeds, the rename failing",
         lf_text,
         {"--fault", "fail=rename:1"},
         crlf(lf_text),
         "A:\\AUTOEXEC.BAT has been written again from A:\\AUTOEXEC.$$$."},
        {"an end marker without a line end", no_end, {}, no_end + "\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT", c.boot);
        std::vector<std::string> args = {"--keys", kKeys, "--start", "1999-06-15 10:30:00"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(pc.run(args), 0) << pc.err();
        ASSERT_EQ(pc.report()["runs"].size(), 2u);
        EXPECT_EQ(pc.report()["runs"][1]["command_line"], "A:\\CENTRIO.EXE @");
        if (c.told != nullptr) {
            EXPECT_THAT(all_stdout(pc), HasSubstr(c.told));
        }
        EXPECT_EQ(pc.file("AUTOEXEC.BAT"), c.after);
        EXPECT_FALSE(pc.has("AUTOEXEC.$$$"));
        expect_real_time(pc);
    }
}

// Started as A:\CENTRIO with C: the current drive, the test finds its
// restart program beside itself, not on C:.
TEST_P(Roads, TheRestartProgramIsFoundBesideTheProgramFromAnotherDrive) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    pc.put("AUTOEXEC.BAT", "@ECHO OFF\r\nC:\r\nA:\\CENTRIO\r\nA:\r\n" + kStarting);
    EXPECT_EQ(pc.run({"--keys", kKeys, "--start", "1999-06-15 10:30:00"}), 0) << pc.err();
    const auto& runs = pc.report()["runs"];
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]["end"], "restart");
    EXPECT_EQ(pc.report()["boots"], 2);
    // After the restart the same line finds the test part-way; the block's
    // second part, on A: again, finishes it.
    EXPECT_THAT(runs[1]["stdout"].get<std::string>(), HasSubstr("The test is part-way through"));
    EXPECT_EQ(runs[2]["command_line"], "A:\\CENTRIO.EXE @");
    expect_real_time(pc);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Roads, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
