// SPDX-License-Identifier: MIT
// A PC whose clock says 2000 or later: the fresh disk's YEARSHFT moves the
// date back before the test and forward after it, so the PC ends on the day
// it started, DOS and chip, and the floppy's log names that day.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "pc/test_disk.h"
#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::HasSubstr;
using ::testing::Not;

const char kKeys[] = "enter,enter,enter,enter,enter,enter,enter,enter";
// A whole record of 28 years taken away, the log empty when they were.
const char kTwentyEightYears[] = "YEARSHFT 028 LOG 000000000 CHECK 38F7\r\n";

std::string trace_path(const PcRun& pc) { return (pc.floppy().parent_path() / "trace.txt").string(); }

std::string day_of(const nlohmann::json& clock) { return clock.get<std::string>().substr(0, 10); }

// Each line of the floppy's log starts with the given day.
void expect_log_days(const PcRun& pc, const std::string& day) {
    ASSERT_TRUE(pc.has("CENTURIO.LOG"));
    std::istringstream lines(pc.file("CENTURIO.LOG"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.substr(0, 11), day + " ") << line;
    }
    EXPECT_GT(count, 0);
}

void expect_nothing_of_the_shift_left(const PcRun& pc) {
    EXPECT_FALSE(pc.has("YEARSHFT.DAT"));
    EXPECT_FALSE(pc.has("YEARSHFT.NEW"));
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
}

class YearShift : public ::testing::TestWithParam<const char*> {};

// 2027 has its 28-year twin in 1999, 2099 in 1987; 2030's (1974) is before
// the first year DOS holds, 2000's too, so they go back by whole leap-year
// cycles instead. Each runs the whole test and ends on its own day, on a
// BIOS that keeps the century apart (SeaBIOS) and with the century at 37h
// too; a log line of an earlier test stays as it was.
TEST_P(YearShift, APcPast1999RunsTheWholeTestAndEndsOnItsOwnDay) {
    struct Case {
        const char* start;
        const char* back;  // the year the test ran in
        const char* machine;
    };
    const Case cases[] = {
        {"2027-01-04 10:00:00", "1999", "y2k-ready"}, {"2030-06-15 12:00:00", "1998", "y2k-ready"},
        {"2000-03-01 12:00:00", "1996", "y2k-ready"}, {"2099-06-15 08:30:00", "1987", "y2k-ready"},
        {"2028-02-29 09:00:00", "1996", "y2k-ready"}, {"2027-01-04 10:00:00", "1999", "qemu-seabios"},
        {"2027-01-04 10:00:00", "1999", "ps2"},
    };
    const std::string earlier =
        "1999-11-20 10:00:18  BIOS 06/23/99 FC  century 32  results 40  PPPNPNP  status  0  re-instated\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.machine);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("CENTURIO.LOG", earlier);
        pc.run({"--machine", c.machine, "--keys", "enter,enter,enter", "--start", c.start, "--trace", trace_path(pc)});
        const nlohmann::json& r = pc.report();
        EXPECT_EQ(r["outcome"], "completed");
        const std::string day = std::string(c.start).substr(0, 10);
        EXPECT_EQ(day_of(r["clock"]["dos"]), day);
        EXPECT_EQ(day_of(r["clock"]["rtc"]), day);
        // The test's usual few seconds behind, and never ahead. The shift's
        // read-back of the chip ends on the chip's second boundary, where DOS's
        // ticks read just short of the second the first part saves: about a
        // second more than a start in 1999 drops; on qemu-seabios the
        // shift's three starts at its load figures add half a second more.
        EXPECT_GE(r["clock"]["error_seconds"].get<double>(), -3.9);
        EXPECT_LE(r["clock"]["error_seconds"].get<double>(), 0.0);
        // The date moved back before the first part ran, the time of day kept.
        const std::string trace = e2e::slurp(trace_path(pc));
        const std::size_t moved = trace.find("DOS set date " + std::string(c.back) + day.substr(4) + ": done");
        EXPECT_NE(moved, std::string::npos) << trace;
        EXPECT_LT(moved, trace.find("A:\\CENTRIO.EXE"));
        ASSERT_EQ(pc.file("CENTURIO.LOG").substr(0, earlier.size()), earlier);
        EXPECT_EQ(pc.file("CENTURIO.LOG").substr(earlier.size(), 11), day + " ");
        expect_nothing_of_the_shift_left(pc);
        EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
        EXPECT_THAT(pc.screen_text(pc.snapshot_count()),
                    HasSubstr("The date is back in " + day.substr(0, 4) + ": " + day));
    }
}

// A PC on a date before 2000 sees no change: no set of the shift's, no file.
TEST_P(YearShift, APcBefore2000SeesNoChange) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", "enter,enter,enter", "--start", "1999-06-15 10:20:30", "--trace", trace_path(pc)}), 0);
    const std::string trace = e2e::slurp(trace_path(pc));
    EXPECT_THAT(trace, Not(HasSubstr("create A:\\YEARSHFT")));
    EXPECT_GT(trace.find("DOS set date "), trace.find("A:\\CENTRIO.EXE"));
    expect_log_days(pc, "1999-06-15");
    expect_nothing_of_the_shift_left(pc);
    EXPECT_THAT(pc.screen_text(pc.snapshot_count()), Not(HasSubstr("The date is")));
}

// Every way the test ends without its second part still ends on the real day:
// Esc at the welcome screen, the refusal of a chip that ignores writes (the
// DOS date moved, the chip not), a floppy the shift cannot write to or a
// record it cannot put in place (then CENTRIO refuses the date as it is).
TEST_P(YearShift, ATestThatEndsEarlyPutsTheDateBackOrNeverMovesIt) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool moved;
    };
    const Case cases[] = {
        {"Esc", {"--keys", "esc"}, 81, true},
        {"chip ignores writes", {"--machine", "dosbox", "--keys", "enter,enter"}, 80, true},
        {"write-protected", {"--fault", "write-protect", "--keys", "enter,enter"}, 82, false},
        // The shift's record cannot be put in place whole: no move.
        {"record's rename fails", {"--fault", "fail=rename:1", "--keys", "enter,enter"}, 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcRun pc(GetParam());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--start", "2027-01-04 10:00:00", "--trace", trace_path(pc)});
        EXPECT_EQ(pc.run(args), c.status) << pc.err();
        const nlohmann::json& r = pc.report();
        EXPECT_EQ(day_of(r["clock"]["dos"]), "2027-01-04");
        EXPECT_EQ(day_of(r["clock"]["rtc"]), "2027-01-04");
        EXPECT_GE(r["clock"]["error_seconds"].get<double>(), -1.0);
        EXPECT_LE(r["clock"]["error_seconds"].get<double>(), 0.0);
        EXPECT_EQ(e2e::slurp(trace_path(pc)).find("DOS set date 1999-01-04: done") != std::string::npos, c.moved);
        EXPECT_FALSE(pc.has("YEARSHFT.DAT"));
        EXPECT_FALSE(pc.has("YEARSHFT.NEW"));
        if (c.moved) {
            EXPECT_THAT(pc.screen_text(pc.snapshot_count()), HasSubstr("The date is back in 2027: 2027-01-04"));
        }
    }
}

// A test that stopped keeps the shift's file and says so: the next boot of
// the same PC finishes the test, and the date comes back then.
TEST_P(YearShift, AStoppedTestLeavesTheFileForTheBootThatFinishesIt) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    const std::string reset = pc.file("RESET.COM");
    std::filesystem::remove(pc.floppy() / "RESET.COM");
    // The first part arms the boot file and cannot restart the PC.
    EXPECT_EQ(pc.run({"--keys", "enter,enter", "--start", "2027-01-04 10:00:00"}), 83);
    EXPECT_EQ(pc.file("YEARSHFT.DAT"), kTwentyEightYears);
    EXPECT_EQ(day_of(pc.report()["clock"]["dos"]), "2000-01-01");
    EXPECT_THAT(pc.screen_text(pc.snapshot_count()),
                HasSubstr("The test is not over, so the date stays 28 years back"));
    pc.put("RESET.COM", reset);
    EXPECT_EQ(pc.run({"--keys", "enter,enter,enter"}), 0) << pc.err();
    EXPECT_EQ(day_of(pc.report()["clock"]["dos"]), "2027-01-04");
    EXPECT_EQ(day_of(pc.report()["clock"]["rtc"]), "2027-01-04");
    EXPECT_GE(pc.report()["clock"]["error_seconds"].get<double>(), -5.0);
    expect_log_days(pc, "2027-01-04");
    expect_nothing_of_the_shift_left(pc);
}

// The shift's record: whole, it is used; any damage and it is dropped with a
// word, the date left where it is, since how far it was moved is unknown.
TEST_P(YearShift, TheShiftsFileIsUsedOnlyWhole) {
    const std::string whole = kTwentyEightYears;
    struct Case {
        const char* name;
        std::string bytes;
        const char* day;  // where the date ends
    };
    std::string digit = whole;
    digit[11] = '9';
    std::string check = whole;
    check[37] = check[37] == 'F' ? 'E' : 'F';
    const Case cases[] = {
        {"whole", whole, "2027-01-04"},
        {"empty", "", "1999-01-04"},
        {"cut short", whole.substr(0, 20), "1999-01-04"},
        {"a digit changed", digit, "1999-01-04"},
        {"its check changed", check, "1999-01-04"},
        {"a byte more", whole + "x", "1999-01-04"},
        {"line ends lost", whole.substr(0, whole.size() - 2), "1999-01-04"},
        {"foreign", std::string(39, 'A'), "1999-01-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("YEARSHFT.DAT", c.bytes);
        // A PC the floppy left moved back, then left at the welcome screen.
        EXPECT_EQ(pc.run({"--keys", "esc", "--start", "1999-01-04 10:00:00"}), 81);
        EXPECT_EQ(day_of(pc.report()["clock"]["dos"]), c.day);
        EXPECT_EQ(day_of(pc.report()["clock"]["rtc"]), c.day);
        EXPECT_FALSE(pc.has("YEARSHFT.DAT"));
        const std::string end = pc.screen_text(pc.snapshot_count());
        if (std::string(c.day) == "2027-01-04") {
            EXPECT_THAT(end, HasSubstr("The date is back in 2027"));
        } else {
            EXPECT_THAT(end, HasSubstr("A:\\YEARSHFT.DAT is damaged"));
        }
    }
}

// The last day DOS holds: the test runs in 1987 and its seconds carry the
// day into 1988, whose twin 2100 DOS cannot take; the PC says so and keeps
// the date it has rather than a wrong one.
TEST_P(YearShift, ADateInTheLastSecondsOf2099IsToldItCannotComeBack) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", "enter,enter,enter", "--start", "2099-12-31 23:59:45"}), 0) << pc.err();
    EXPECT_EQ(day_of(pc.report()["clock"]["dos"]), "1988-01-01");
    // The log names the real day all the same.
    expect_log_days(pc, "2100-01-01");
    EXPECT_THAT(pc.screen_text(pc.snapshot_count()), HasSubstr("DOS would not take the date 2100-01-01"));
    expect_nothing_of_the_shift_left(pc);
}

INSTANTIATE_TEST_SUITE_P(EachCpu, YearShift, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

// A cut of the power right after and just before each file operation of a
// whole test from 2027 (the shift's own included): the PC comes back, runs
// on, and ends on the real day with the test's few seconds behind; no cut
// leaves the date moved or moves it twice, nor changes a verdict.
TEST(YearShiftPower, ACutAtEveryStepEndsOnTheRealDay) {
    const std::vector<std::string> start = {"--keys", kKeys, "--start", "2027-01-04 10:00:00"};
    PcRun clean("host");
    ASSERT_EQ(clean.run(start), 0) << clean.err();
    const int operations = clean.report()["disk"]["operations"];
    ASSERT_GT(operations, 20);
    for (int op = 1; op <= operations; ++op)
        for (const char* when : {"after-op=", "before-op="}) {
            const std::string cut = when + std::to_string(op);
            SCOPED_TRACE(cut);
            PcRun pc("host");
            std::vector<std::string> args = start;
            args.insert(args.end(), {"--power-off", cut});
            pc.run(args);
            const nlohmann::json& r = pc.report();
            ASSERT_FALSE(r.is_null()) << pc.err();
            EXPECT_EQ(day_of(r["clock"]["dos"]), "2027-01-04");
            EXPECT_EQ(day_of(r["clock"]["rtc"]), "2027-01-04");
            EXPECT_GE(r["clock"]["error_seconds"].get<double>(), -6.5);
            EXPECT_LE(r["clock"]["error_seconds"].get<double>(), 0.5);
            expect_nothing_of_the_shift_left(pc);
            if (pc.has("CENTURIO.LOG")) expect_log_days(pc, "2027-01-04");
            // The shifted date is the test's own as much as its sets are: a
            // resumed test judges no row from it.
            ASSERT_EQ(r["outcome"], "completed") << pc.err();
            EXPECT_EQ(r["exit_status"], clean.report()["exit_status"]);
            for (std::size_t row = 0; row < clean.report()["results"]["grid"].size(); ++row)
                EXPECT_EQ(r["results"]["grid"][row]["look"], clean.report()["results"]["grid"][row]["look"]) << row;
        }
}

}  // namespace
