// SPDX-License-Identifier: MIT
// CENTURIO.LOG: each test that began leaves one line on the floppy, which
// centurio-pc shows at the end and in its report; a log that cannot take a
// whole line is left as it was, and nothing else of the run changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "run_pc.h"

namespace {

using e2e::PcRun;

const std::regex kLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  BIOS \S{8} [0-9A-F]{2}  century (32|37|--)  results [0-9A-F]{2}  [PFN-]{7}  status [ \d]\d  )"
    R"((re-instated|not-re-instated|refused: [^\r\n]+|stopped: [^\r\n]+|restart failed)\r\n)");

// Splits after each CR LF and keeps it on the piece, so the pieces joined give the text again. A
// tail without CR LF becomes a piece of its own: "a\r\nb" gives two, so half a line still shows in
// the count. Empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end + 2 - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

class TestLog : public ::testing::TestWithParam<const char*> {};

// Both runs share one floppy, so the second must append to the log that the first one made.
TEST_P(TestLog, TwoFinishedTestsLeaveTwoLines) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    ASSERT_EQ(pc.run({"--start", "1999-11-20 10:00:00", "--keys", "enter,enter"}), 0) << pc.err();
    ASSERT_EQ(pc.run({"--start", "1999-11-22 08:30:00", "--keys", "enter,enter"}), 0) << pc.err();
    std::vector<std::string> lines = lines_of(pc.file("CENTURIO.LOG"));
    ASSERT_EQ(lines.size(), 2u) << pc.file("CENTURIO.LOG");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kLine)) << line;
    // Each put back to its own run's real time, a few seconds on.
    EXPECT_EQ(lines[0].substr(0, 17), "1999-11-20 10:00:");
    // The 17 characters end after the minutes; the seconds depend on how long the run took.
    EXPECT_EQ(lines[1].substr(0, 17), "1999-11-22 08:30:");
    // The report and the closing message hold the line without its CR LF.
    std::string last = lines[1].substr(0, lines[1].size() - 2);
    EXPECT_EQ(pc.report()["log_line"], last);
    EXPECT_NE(pc.err().find("; the floppy's log: " + last + "\n"), std::string::npos) << pc.err();
}

// Esc at the welcome screen begins no test.
TEST_P(TestLog, AQuitAddsNoLine) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    pc.put("CENTURIO.LOG", "an older line\r\n");
    pc.run({"--keys", "esc"});
    EXPECT_EQ(pc.file("CENTURIO.LOG"), "an older line\r\n");
    EXPECT_TRUE(pc.report()["log_line"].is_null());
    EXPECT_EQ(pc.err().find("the floppy's log"), std::string::npos);
}

// A test that began and did not complete: its line has the status the
// program ended with and how the test ended (a refusal says why), the rows
// it reached, and the real time as the test left the clock, also when the
// clock stands on a test date.
TEST_P(TestLog, EveryTestThatBeganLeavesALineSayingHowItEnded) {
    struct Road {
        const char* name;
        std::vector<std::string> args;
        std::function<void(PcRun&)> floppy;  // changes to a fresh test disk, if any
        int status;
        const char* time;  // the line's first 17 characters
        const char* rest;  // the line after the BIOS's bytes
    };
    const auto no_reset = [](PcRun& pc) { std::filesystem::remove(pc.floppy() / "RESET.COM"); };
    const Road roads[] = {
        {"refused after 1999",
         {"--start", "1999-12-31 23:59:50", "--keys", "enter,enter"},
         {},
         80,
         "2000-01-01 00:00:",
         "century --  results 00  -------  status 80  refused: date past 1999"},
        {"refused by the chip",
         {"--machine", "no-rtc", "--keys", "enter,enter"},
         {},
         80,
         "1980-01-04 00:00:",
         "century --  results 00  -------  status 80  refused: chip year not DOS year"},
        {"saved time not written",
         {"--fault", "fail=write:1", "--keys", "enter"},
         {},
         82,
         "1999-06-15 12:00:",
         "century 32  results 40  -------  status 82  stopped: cannot save the real time"},
        {"boot file not armed",
         {"--machine", "at-no-fix", "--fault", "fail=create:2", "--keys", "enter"},
         {},
         82,
         "1999-06-15 12:00:",
         "century 32  results 41  PF-----  status 82  stopped: cannot arm AUTOEXEC.BAT"},
        {"the restart failed",
         {"--machine", "bios-no-2000", "--keys", "enter"},
         no_reset,
         83,
         "1999-06-15 12:00:",
         "century 32  results 42  FP-----  status 83  restart failed"},
        // The fourth create: the third is the boot file's backup as the BIOS fix's verdict is kept.
        {"the leap test's saved time not written",
         {"--machine", "at-no-fix", "--fault", "fail=create:4", "--keys", "enter"},
         {},
         82,
         "1999-06-15 12:00:",
         "century 32  results 41  PFPF---  status 82  stopped: cannot save the real time"},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        if (r.floppy) r.floppy(pc);
        std::vector<std::string> args = r.args;
        if (std::string(r.time) == "1999-06-15 12:00:") args.insert(args.end(), {"--start", "1999-06-15 12:00:00"});
        EXPECT_EQ(pc.run(args), r.status) << pc.err();
        EXPECT_EQ(pc.report()["results"]["status"], r.status);
        const std::string log = pc.file("CENTURIO.LOG");
        ASSERT_TRUE(std::regex_match(log, kLine)) << log;
        EXPECT_EQ(log.substr(0, 17), r.time);
        EXPECT_EQ(log.substr(39, log.size() - 41), r.rest);
        EXPECT_EQ(pc.report()["log_line"], log.substr(0, log.size() - 2));
    }
}

// The first part run again while a test is part-way: it stops, and says so
// in the log; the block's second part then finishes the test with a line
// of its own.
TEST_P(TestLog, AFirstPartRunWhileATestIsPartWayLeavesItsOwnLine) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    std::string boot = "@ECHO OFF\r\nCENTRIO\r\n";
    boot += pc.file("AUTOEXEC.BAT");
    pc.put("AUTOEXEC.BAT", boot);
    EXPECT_EQ(pc.run({"--keys", "enter,enter,enter,enter", "--start", "1999-06-15 12:00:00"}), 0) << pc.err();
    std::vector<std::string> lines = lines_of(pc.file("CENTURIO.LOG"));
    ASSERT_EQ(lines.size(), 2u) << pc.file("CENTURIO.LOG");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kLine)) << line;
    // On the real time, though the clock stood on the test's date.
    EXPECT_EQ(lines[0].substr(0, 17), "1999-06-15 12:00:");
    EXPECT_THAT(lines[0], ::testing::EndsWith("  status 82  stopped: a test is part-way through\r\n"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("  status  0  re-instated\r\n"));
}

// What each machine's test shows, as the line keeps it after the time.
struct Case {
    // The machine's name must stay second: args[1] labels the trace and picks the extra settings
    // below.
    std::vector<std::string> args;
    std::string fields;
};

TEST_P(TestLog, TheLineHoldsWhatTheMachineShowed) {
    const Case cases[] = {
        {{"--machine", "y2k-ready", "--keys", "enter,enter"},
         "  BIOS 04/21/98 FC  century 32  results 40  PPPNPNP  status  0  re-instated"},
        {{"--machine", "at-no-fix", "--keys", "enter,enter,enter"},
         "  BIOS 11/15/85 FC  century 32  results 41  PFPFPNP  status  5  re-instated"},
        {{"--machine", "ps2", "--keys", "enter,enter,enter"},
         "  BIOS 03/30/87 F8  century 37  results 81  PFPPPNP  status  1  re-instated"},
        {{"--machine", "bios-no-leap", "--keys", "enter,enter,enter"},
         "  BIOS 01/01/90 12  century 32  results 40  PPPNFPP  status  8  re-instated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        PcRun pc(GetParam());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--start", "1999-06-15 12:00:00"});
        if (c.args[1] == "bios-no-leap")
            args.insert(args.end(), {"--set", "bios-date=01/01/90", "--set", "model=0x12"});
        pc.run(args);
        ASSERT_EQ(pc.report()["outcome"], "completed") << pc.err();
        std::string log = pc.file("CENTURIO.LOG");
        ASSERT_TRUE(std::regex_match(log, kLine)) << log;
        EXPECT_EQ(log.substr(0, 17), "1999-06-15 12:00:");
        EXPECT_EQ(log.substr(19, log.size() - 21), c.fields);
    }
}

// The disk fills at the log: with no room for the line, or room for part of
// it. Measured against the same run with room to spare.
TEST_P(TestLog, AFullDiskLeavesTheLogAsItWasAndTheRunAsBefore) {
    const std::string older =
        "1999-01-02 03:04:05  BIOS 04/21/98 FC  century 32  results 40  PPPNPNP  status  0  re-instated\r\n";
    const std::vector<std::string> args = {"--start", "1999-11-20 10:00:00", "--keys", "enter,enter"};
    PcRun clean(GetParam());
    clean.prepare_floppy();
    clean.put("CENTURIO.LOG", older);
    ASSERT_EQ(clean.run(args), 0) << clean.err();
    const std::string grown = clean.file("CENTURIO.LOG");
    ASSERT_EQ(lines_of(grown).size(), 2u);
    const long line = static_cast<long>(grown.size() - older.size());
    const long written = clean.report()["disk"]["bytes_written"].get<long>();
    for (long room : {0L, 1L, line - 1}) {
        SCOPED_TRACE(room);
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("CENTURIO.LOG", older);
        std::vector<std::string> full = args;
        full.insert(full.end(), {"--fault", "disk-full=" + std::to_string(written - line + room)});
        EXPECT_EQ(pc.run(full), 0) << pc.err();
        EXPECT_EQ(pc.file("CENTURIO.LOG"), older);
        EXPECT_TRUE(pc.report()["log_line"].is_null());
        const nlohmann::json& run = pc.report()["runs"].back();
        EXPECT_NE(run["stdout"].get<std::string>().find("Can't access file A:\\CENTURIO.LOG"), std::string::npos)
            << run;
        EXPECT_NE(run["stderr"].get<std::string>().find("No space left on device"), std::string::npos) << run;
        // The closing screen, the status and the time put back, as without the fault.
        EXPECT_EQ(pc.screen_text(pc.snapshot_count()), clean.screen_text(clean.snapshot_count()));
        EXPECT_EQ(pc.report()["results"], clean.report()["results"]);
        EXPECT_EQ(pc.report()["clock"]["dos"].get<std::string>().substr(0, 19),
                  clean.report()["clock"]["dos"].get<std::string>().substr(0, 19));
        EXPECT_NEAR(pc.report()["clock"]["error_seconds"].get<double>(),
                    clean.report()["clock"]["error_seconds"].get<double>(), 0.5);
    }
}

// The log cannot be opened (a disk error at its open, the last the run
// makes): the failure is reported and the log and the run are as before.
TEST_P(TestLog, ALogThatCannotBeOpenedIsReportedAndLeftAlone) {
    const std::string older = "an older line\r\n";
    const std::vector<std::string> args = {"--start", "1999-11-20 10:00:00", "--keys", "enter,enter"};
    PcRun clean(GetParam());
    clean.prepare_floppy();
    clean.put("CENTURIO.LOG", older);
    const std::string trace = (clean.floppy().parent_path() / "trace.txt").string();
    std::vector<std::string> traced = args;
    traced.insert(traced.end(), {"--trace", trace});
    ASSERT_EQ(clean.run(traced), 0) << clean.err();
    std::ifstream in(trace);
    int opens = 0;
    // Stays 0 if the log is never opened; opens are numbered from 1.
    int log_open = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("  open ") != std::string::npos) {
            ++opens;
            // Keeps the log's place among all the opens, the last one if there are several.
            if (line.find("CENTURIO.LOG") != std::string::npos) log_open = opens;
        }
    ASSERT_GT(log_open, 0);
    PcRun pc(GetParam());
    pc.prepare_floppy();
    pc.put("CENTURIO.LOG", older);
    std::vector<std::string> failing = args;
    // The fault names the open by its number, so this run must make the same opens as the traced
    // one: a log opened fifth needs "fail=open:5".
    failing.insert(failing.end(), {"--fault", "fail=open:" + std::to_string(log_open)});
    EXPECT_EQ(pc.run(failing), 0) << pc.err();
    EXPECT_EQ(pc.file("CENTURIO.LOG"), older);
    const nlohmann::json& run = pc.report()["runs"].back();
    EXPECT_NE(run["stdout"].get<std::string>().find("Can't access file A:\\CENTURIO.LOG"), std::string::npos) << run;
    // The program's message is the same as for a full disk; only this text tells the cause.
    EXPECT_NE(run["stderr"].get<std::string>().find("Input/output error"), std::string::npos) << run;
    EXPECT_EQ(pc.screen_text(pc.snapshot_count()), clean.screen_text(clean.snapshot_count()));
    EXPECT_EQ(pc.report()["results"], clean.report()["results"]);
}

// A log made by this run that could take nothing is no record: it goes.
TEST_P(TestLog, ANewLogThatCannotBeWrittenIsNotLeftEmpty) {
    const std::vector<std::string> args = {"--start", "1999-11-20 10:00:00", "--keys", "enter,enter"};
    PcRun clean(GetParam());
    clean.prepare_floppy();
    ASSERT_EQ(clean.run(args), 0) << clean.err();
    const long line = static_cast<long>(clean.file("CENTURIO.LOG").size());
    const long written = clean.report()["disk"]["bytes_written"].get<long>();
    PcRun pc(GetParam());
    pc.prepare_floppy();
    std::vector<std::string> full = args;
    full.insert(full.end(), {"--fault", "disk-full=" + std::to_string(written - line + 5)});
    EXPECT_EQ(pc.run(full), 0) << pc.err();
    EXPECT_FALSE(pc.has("CENTURIO.LOG"));
    EXPECT_NEAR(pc.report()["clock"]["error_seconds"].get<double>(),
                clean.report()["clock"]["error_seconds"].get<double>(), 0.5);
}

// Runs each test above once for every CPU in kCpus; GetParam() hands its name to PcRun.
INSTANTIATE_TEST_SUITE_P(EachCpu, TestLog, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
