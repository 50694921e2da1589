// SPDX-License-Identifier: MIT
// Row 12 after a restart the PC was off in, or came back from with its
// clock put right: judged only from a chip as the BIOS left it at boot.
// Bochs's chip runs an hour behind the time the test set, so an hour off
// takes it into 2000 by itself; a clock put right holds a person's 1999.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::HasSubstr;
using ::testing::Not;

const char kStart[] = "1999-07-04 03:17:40";
const char kKeys[] = "enter,enter,enter,enter,enter,enter";
const char kResumed[] = "Test resumed after an interruption: ";

struct Moments {
    double restart = 0;  // the first part's last seconds: RESET.COM starts
    double boot = 0;     // the restart's boot
};

// Where the test itself puts them on this machine, from a run's trace.
Moments moments_of(const std::string& trace) {
    Moments at;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (at.restart == 0 && line.find("program runs A:\\reset.com") != std::string::npos)
            at.restart = std::stod(line);
        if (at.boot == 0 && line.find("  boot 2") != std::string::npos) at.boot = std::stod(line);
    }
    return at;
}

struct Clean {
    int status;
    std::vector<std::string> looks;
    Moments at;
};

Clean clean_run(const char* cpu, const std::string& machine) {
    PcRun pc(cpu);
    const std::string trace = (pc.floppy().parent_path() / "trace.txt").string();
    Clean c;
    c.status = pc.run({"--machine", machine, "--keys", kKeys, "--start", kStart, "--trace", trace});
    for (const auto& row : pc.report()["results"]["grid"]) c.looks.push_back(row["look"]);
    c.at = moments_of(testing_support::slurp(trace));
    EXPECT_GT(c.at.restart, 0) << machine;
    EXPECT_GT(c.at.boot, c.at.restart) << machine;
    return c;
}

std::string at(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "at=%.2f", seconds);
    return text;
}

std::vector<std::string> looks_of(const PcRun& pc) {
    std::vector<std::string> looks;
    for (const auto& row : pc.report()["results"]["grid"]) looks.push_back(row["look"]);
    return looks;
}

std::string grid(const PcRun& pc) {
    for (int n = pc.snapshot_count(); n >= 1; --n) {
        const std::string text = pc.screen_text(n);
        if (text.find("Test Results") != std::string::npos) return text;
    }
    return {};
}

class RestartVerdict : public ::testing::TestWithParam<const char*> {};

// Off a few minutes the chip stays in 1999 and row 12 fails as without a
// cut; off an hour, or a day, it ran into 2000 by itself: the row could not
// be tested again and BIOSFix (4) leaves the status. A PC whose chip was
// already in 2000 keeps its verdict however long it was off.
TEST_P(RestartVerdict, AChipThatRanIntoTheNextYearInALongRestartIsNotJudged) {
    const Clean bochs = clean_run(GetParam(), "bochs");
    const Clean ready = clean_run(GetParam(), "y2k-ready");
    ASSERT_EQ(bochs.status, 21);
    ASSERT_EQ(bochs.looks[3], "fail");
    const struct {
        const Clean* clean;
        const char* machine;
        double cut;
        const char* off;
        bool judged;
    } cases[] = {
        {&bochs, "bochs", bochs.at.boot + 1, "4m", true},     {&bochs, "bochs", bochs.at.boot + 1, "1h", false},
        {&bochs, "bochs", bochs.at.restart - 1, "1h", false}, {&bochs, "bochs", bochs.at.boot + 1, "1d", false},
        {&ready, "y2k-ready", ready.at.boot + 1, "1h", true}, {&ready, "y2k-ready", ready.at.boot + 1, "1d", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + at(c.cut) + " off " + c.off);
        PcRun pc(GetParam());
        const int status = pc.run(
            {"--machine", c.machine, "--keys", kKeys, "--start", kStart, "--power-off", at(c.cut), "--off-for", c.off});
        ASSERT_EQ(pc.report()["power_cuts"].size(), 1u);
        ASSERT_EQ(pc.report()["outcome"], "completed");
        std::vector<std::string> expected = c.clean->looks;
        if (!c.judged) expected[3] = "not-retested";
        EXPECT_EQ(looks_of(pc), expected);
        EXPECT_EQ(status, c.judged ? c.clean->status : c.clean->status - 4);
        if (c.judged) {
            EXPECT_THAT(grid(pc), Not(HasSubstr(kResumed)));
        } else {
            EXPECT_THAT(grid(pc), HasSubstr(std::string(kResumed) + "the chip ran on longer than a restart."));
            EXPECT_THAT(pc.report()["summary"].get<std::string>(), HasSubstr("BIOSFix could not be tested again"));
        }
    }
}

// Brought back with its clock put right after a cut in the restart's POST,
// the chip holds a person's 1999: row 12 could not be tested again, and
// every other row is as without a cut. On SeaBIOS, which copies the chip's
// century at boot, the leap-year set would land in 1900 and fail row 18;
// it is tested on 2000 as after a boot there. A chip that ignores writes
// (DOSBox's) never held the test's date and is judged as it is.
TEST_P(RestartVerdict, AClockPutRightInTheRestartJudgesNoRowFromIt) {
    for (const char* machine : {"y2k-ready", "qemu-seabios", "at-no-fix", "dosbox"}) {
        SCOPED_TRACE(machine);
        const Clean clean = clean_run(GetParam(), machine);
        const bool took_date = std::string(machine) != "dosbox";
        PcRun pc(GetParam());
        const int status = pc.run({"--machine", machine, "--keys", kKeys, "--start", kStart, "--power-off",
                                   at(clean.at.boot + 1), "--off-for", "2m", "--back-at-true-time"});
        ASSERT_EQ(pc.report()["outcome"], "completed");
        ASSERT_TRUE(pc.report()["back_at_true_time"].get<bool>());
        std::vector<std::string> expected = clean.looks;
        if (took_date) expected[3] = "not-retested";
        EXPECT_EQ(looks_of(pc), expected);
        const int fix_bit = clean.looks[3] == "fail" ? 4 : 0;
        EXPECT_EQ(status, took_date ? clean.status - fix_bit : clean.status);
        if (took_date)
            EXPECT_THAT(grid(pc), HasSubstr(std::string(kResumed) + "the clock was put right meanwhile."));
        else
            EXPECT_THAT(grid(pc), Not(HasSubstr(kResumed)));
    }
}

// From a clock past 1999 the year shift moves the date back for the test;
// put right in the restart, the chip shows 2027: the year shift moves it
// back as it moved the test's saved time, the test finds the real time and
// keeps it, and the clock ends on 2027's true time, not ahead by the time
// of day counted as time since the set. Row 12 is not judged from it.
TEST_P(RestartVerdict, AClockPutRightOn2027sTrueTimeIsKeptAndJudgesNoRowFromIt) {
    const Clean clean = clean_run(GetParam(), "y2k-ready");
    PcRun pc(GetParam());
    const int status = pc.run({"--machine", "y2k-ready", "--keys", kKeys, "--start", "2027-01-04 10:20:30",
                               "--power-off", at(clean.at.boot + 1.5), "--off-for", "1h", "--back-at-true-time"});
    ASSERT_EQ(pc.report()["outcome"], "completed");
    ASSERT_EQ(pc.report()["power_cuts"].size(), 1u);
    std::vector<std::string> expected = clean.looks;
    expected[3] = "not-retested";
    EXPECT_EQ(looks_of(pc), expected);
    EXPECT_EQ(status, 0);
    const double error = pc.report()["clock"]["error_seconds"];
    EXPECT_LE(error, 0.5);
    EXPECT_GE(error, -5.0);
    EXPECT_EQ(pc.report()["clock"]["dos"].get<std::string>().substr(0, 10), "2027-01-04");
    std::string closing;
    for (int n = pc.snapshot_count(); n >= 1 && closing.empty(); --n)
        if (pc.screen_text(n).find("Your date and time") != std::string::npos) closing = pc.screen_text(n);
    EXPECT_THAT(closing, HasSubstr("After the restart the clock showed the real time: it has been kept."));
}

INSTANTIATE_TEST_SUITE_P(EachCpu, RestartVerdict, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
