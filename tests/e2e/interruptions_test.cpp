// SPDX-License-Identifier: MIT
// The program owns its interruptions on the PC: a floppy error never puts
// DOS's "Abort, Retry, Fail?" over its screens (its handler fails the call
// and the program reports and mends as for any failed call), and Ctrl-C or
// Ctrl-Break at any key wait, with BREAK off or on, never ends the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::HasSubstr;

class Interruptions : public ::testing::TestWithParam<const char*> {};

double clock_error(const PcRun& pc) { return pc.report()["clock"]["error_seconds"]; }

void expect_no_prompt(const PcRun& pc) {
    for (int n = 1; n <= pc.snapshot_count(); ++n)
        EXPECT_EQ(pc.screen_text(n).find("Abort, Retry, Fail?"), std::string::npos) << "snapshot " << n;
}

// A critical error at each kind of operation, before and after the clock is
// set: the program's own report, the boot file kept, the real time kept or
// put back.
TEST_P(Interruptions, FloppyErrorsAreTheProgramsOwnReportsWithTheRealTimeKept) {
    struct Case {
        const char* fault;
        const char* reported;  // in the program's standard error
        const char* logged;    // the end of the log's line; none on a disk that takes none
    };
    const Case cases[] = {
        {"write-protect", ": Permission denied\n", nullptr},
        {"critical=create:1", ": Input/output error\n",
         "century --  results 00  -------  status 82  stopped: cannot save the real time"},
        {"critical=write:1", ": Input/output error\n",
         "century 32  results 40  -------  status 82  stopped: cannot save the real time"},
        // The backup, after the clock was set: the rollover's verdicts are kept.
        {"critical=create:2", ": Input/output error\n",
         "century 32  results 41  PF-----  status 82  stopped: cannot arm AUTOEXEC.BAT"},
        {"critical=read:1", ": Input/output error\n",
         "century 32  results 41  PF-----  status 82  stopped: cannot arm AUTOEXEC.BAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        PcRun pc(GetParam());
        // Stopped short of the results, as the program's own status says.
        EXPECT_EQ(pc.run({"--machine", "at-no-fix", "--keys", "enter,enter,enter", "--fault", c.fault, "--start",
                          "1999-06-15 10:20:30"}),
                  82);
        EXPECT_EQ(pc.report()["results"]["status"], 82);
        if (c.logged) {
            EXPECT_THAT(pc.report()["log_line"].get<std::string>(), ::testing::EndsWith(c.logged));
        } else {
            EXPECT_FALSE(pc.has("CENTURIO.LOG"));
        }
        expect_no_prompt(pc);
        EXPECT_THAT(pc.report()["runs"][0]["stderr"].get<std::string>(), HasSubstr(c.reported));
        EXPECT_TRUE(pc.has("AUTOEXEC.BAT"));
        EXPECT_LE(clock_error(pc), 1.0);
        EXPECT_GE(clock_error(pc), -5.0);
    }
}

// A floppy error that a retry gets past is no error to the program: the
// test runs to its end.
TEST_P(Interruptions, AnOpenThatFailsOnceIsReportedAndTheTestGoesOn) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--machine", "at-no-fix", "--keys", "enter,enter,enter", "--fault", "critical=open:1", "--start",
                      "1999-06-15 10:20:30"}),
              5);
    expect_no_prompt(pc);
    EXPECT_EQ(pc.report()["outcome"], "completed");
}

// Ctrl-C or Ctrl-Break typed at each key wait of a whole test, BREAK off and
// on: the keys are ignored, the test ends as without them, the clock is back.
TEST_P(Interruptions, CtrlCAndCtrlBreakAtEveryKeyWaitNeverEndTheTest) {
    for (const char* brk : {"off", "on"})
        for (const char* key : {"ctrl-c", "ctrl-break"})
            for (int at = 0; at < 3; ++at) {
                std::vector<std::string> keys{"enter", "enter", "enter"};
                keys.insert(keys.begin() + at, key);
                std::string script;
                for (const std::string& k : keys) script += (script.empty() ? "" : ",") + k;
                SCOPED_TRACE(script + " break=" + brk);
                PcRun pc(GetParam());
                EXPECT_EQ(pc.run({"--machine", "at-no-fix", "--set", std::string("break=") + brk, "--keys", script,
                                  "--start", "1999-06-15 10:20:30"}),
                          5);
                EXPECT_EQ(pc.report()["outcome"], "completed");
                EXPECT_EQ(pc.report()["runs"].size(), 2u);
                EXPECT_LE(clock_error(pc), 1.0);
                EXPECT_GE(clock_error(pc), -5.0);
                EXPECT_FALSE(pc.has("OLDTIME.DAT"));
            }
}

// A program with no handler of its own, on the emulated 386: DOS's prompt
// over its screen, each key answered, and the boot file going on after Abort.
TEST(DosPrompt, AProgramWithoutAHandlerGetsDosOwnAbortRetryFail) {
    // Creates N.TXT, then ends with the handle or the error as its status.
    const std::string program = std::string("\xB4\x3C\x31\xC9\xBA\x20\x01\xCD\x21\xB4\x4C\xCD\x21", 13) +
                                std::string(19, '\x90') + std::string("N.TXT\0", 6);
    struct Case {
        const char* keys;
        int status;
    };
    for (const Case& c : {Case{"x,r,f", 0x53}, Case{"a", 0}}) {
        SCOPED_TRACE(c.keys);
        PcRun pc("x86");
        std::filesystem::create_directories(pc.floppy());
        pc.put("CENTRIO.EXE", program);
        pc.put("AUTOEXEC.BAT", "@ECHO OFF\r\nCENTRIO\r\nECHO The boot file goes on\r\n");
        pc.run({"--keys", c.keys, "--fault", "write-protect"});
        ASSERT_EQ(pc.report()["runs"].size(), 1u);
        EXPECT_EQ(pc.report()["runs"][0]["exit_status"], c.status);
        const std::string last = pc.screen_text(pc.snapshot_count());
        EXPECT_THAT(last, HasSubstr("Write protect error writing drive A"));
        EXPECT_NE(last.find("Abort, Retry, Fail?"), std::string::npos) << last;
        EXPECT_THAT(last, HasSubstr("The boot file goes on"));
        EXPECT_FALSE(pc.has("N.TXT"));
    }
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Interruptions, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
