// SPDX-License-Identifier: MIT
// A PC left off for minutes or days in the restart: the clock that ran on
// by itself through it gives the whole days as well as the time of day; one
// whose BIOS put a date of its own in at boot gives only the time of day,
// and the closing screen and the log say the time was not put back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "e2e/run_pc.h"
#include "robust_support.h"

namespace {

using e2e::PcRun;
using namespace robust;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const char kStart[] = "1999-07-04 03:17:40";
const char kDaysLine[] = "Date and time may be days behind:";
const char kDosHowTo[] = "please set them with DOS's DATE and TIME commands.";
constexpr double kDay = 86400;

// The restart's boot, from a run's trace: a cut a second later lands in its POST.
double restart_boot(const char* cpu, const char* machine) {
    PcRun pc(cpu);
    const std::string trace = (pc.floppy().parent_path() / "trace.txt").string();
    pc.run({"--machine", machine, "--keys", kKeys, "--start", kStart, "--trace", trace});
    std::istringstream lines(testing_support::slurp(trace));
    for (std::string line; std::getline(lines, line);)
        if (line.find("  boot 2") != std::string::npos) return std::stod(line);
    ADD_FAILURE() << machine << ": no second boot";
    return 0;
}

std::string at(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "at=%.2f", seconds);
    return text;
}

std::string closing(const PcRun& pc) { return pc.screen_text(pc.snapshot_count()); }

class DaysOff : public ::testing::TestWithParam<const char*> {};

// Off 4 minutes to 3 days: y2k-ready's chip runs on in 2000, at-no-fix's
// in 1900 (DOS falls back to 1980), and both end on the true time; Bochs's
// chip reads an hour early, and apart from that hour its days are counted
// too (off 4 minutes it stays in 1999 and the restart is not counted, as
// the closing screen says). bios-range-94's POST makes every date 1 January
// 1994: the time of day comes back, the days never, and it says so.
TEST_P(DaysOff, ALongRestartCountsTheDaysTheChipRanOnOrSaysTheDateMayBeBehind) {
    struct Case {
        const char* machine;
        const char* off;
        double days_off;
        int status;
        double behind;  // how far DOS ends behind the true time, whole seconds
        bool reinstated;
    };
    const Case cases[] = {
        {"y2k-ready", "4m", 0, 0, 0, true},         {"y2k-ready", "1h", 0, 0, 0, true},
        {"y2k-ready", "1d", 1, 0, 0, true},         {"y2k-ready", "3d", 3, 0, 0, true},
        {"at-no-fix", "4m", 0, 5, 0, true},         {"at-no-fix", "1h", 0, 5, 0, true},
        {"at-no-fix", "1d", 1, 5, 0, true},         {"at-no-fix", "3d", 3, 5, 0, true},
        {"bochs", "4m", 0, 21, 4 * 60, true},       {"bochs", "1h", 0, 17, 3600, true},
        {"bochs", "1d", 1, 17, 3600, true},         {"bochs", "3d", 3, 17, 3600, true},
        {"bios-range-94", "4m", 0, 5, 0, false},    {"bios-range-94", "1h", 0, 5, 0, false},
        {"bios-range-94", "1d", 1, 1, kDay, false}, {"bios-range-94", "3d", 3, 1, 3 * kDay, false},
    };
    std::string boot_of_machine;
    double boot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " off " + c.off);
        if (boot_of_machine != c.machine) {
            boot = restart_boot(GetParam(), c.machine);
            boot_of_machine = c.machine;
        }
        PcRun pc(GetParam());
        const int status = pc.run({"--machine", c.machine, "--keys", kKeys, "--start", kStart, "--power-off",
                                   at(boot + 1), "--off-for", c.off});
        ASSERT_EQ(pc.report()["power_cuts"].size(), 1u);
        ASSERT_EQ(pc.report()["outcome"], "completed");
        EXPECT_EQ(status, c.status);
        // Within the seconds the test drops and, on Bochs, the restart's
        // seconds it cannot count.
        const double error = clock_error(pc) + c.behind;
        EXPECT_LE(error, 0.5);
        EXPECT_GE(error, -20.0);
        EXPECT_EQ(pc.report()["clock"]["true"].get<std::string>().substr(0, 10),
                  c.days_off == 0 ? std::string("1999-07-04") : "1999-07-0" + std::to_string(4 + int(c.days_off)));
        const std::string log = pc.report()["log_line"];
        EXPECT_THAT(log, HasSubstr(c.reinstated ? "  re-instated" : "  not-re-instated")) << log;
        EXPECT_THAT(closing(pc), HasSubstr(c.reinstated ? "Your date and time have been re-instated."
                                                        : "Your date and time could not be re-instated."));
        if (c.reinstated) {
            EXPECT_THAT(closing(pc), Not(HasSubstr(kDaysLine)));
        } else {
            EXPECT_THAT(closing(pc), HasSubstr(kDaysLine));
            EXPECT_THAT(closing(pc), HasSubstr(kDosHowTo));
        }
    }
}

// A cut just before the restart, the clock already on the test's date:
// the same days are counted.
TEST_P(DaysOff, ACutBeforeTheRestartCountsTheDaysToo) {
    PcRun clean(GetParam());
    const std::string trace = (clean.floppy().parent_path() / "trace.txt").string();
    clean.run({"--keys", kKeys, "--start", kStart, "--trace", trace});
    double restart = 0;
    std::istringstream lines(testing_support::slurp(trace));
    for (std::string line; std::getline(lines, line) && restart == 0;)
        if (line.find("program runs A:\\reset.com") != std::string::npos) restart = std::stod(line);
    ASSERT_GT(restart, 1);
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--keys", kKeys, "--start", kStart, "--power-off", at(restart - 0.5), "--off-for", "2d"}), 0);
    EXPECT_EQ(pc.report()["power_cuts"].size(), 1u);
    EXPECT_LE(clock_error(pc), 0.5);
    EXPECT_GE(clock_error(pc), -5.0);
    EXPECT_THAT(pc.report()["log_line"].get<std::string>(), EndsWith("  re-instated"));
}

// A cut in the leap-year test's wait, the clock on 28 February 23:59:59:
// a moment later a chip shows 29 February, or 1 March where it lacks that
// day (rtc-no-leap), as a chip that knows it does a day later. Only 29
// February tells the days.
TEST_P(DaysOff, ACutInTheLeapYearTestsWaitCountsOnlyWhat29FebruaryTells) {
    const struct {
        const char* machine;
        const char* off;
        double behind;
        bool reinstated;
    } cases[] = {
        {"y2k-ready", "4m", 0, true},
        {"y2k-ready", "1d", kDay, false},
        {"rtc-no-leap", "4m", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " off " + c.off);
        PcRun clean(GetParam());
        const std::string trace = (clean.floppy().parent_path() / "trace.txt").string();
        clean.run({"--machine", c.machine, "--keys", kKeys, "--start", kStart, "--trace", trace});
        double leap_set = 0;
        std::istringstream lines(testing_support::slurp(trace));
        for (std::string line; std::getline(lines, line) && leap_set == 0;)
            if (line.find("DOS set date 2000-02-28") != std::string::npos) leap_set = std::stod(line);
        ASSERT_GT(leap_set, 1);
        PcRun pc(GetParam());
        pc.run({"--machine", c.machine, "--keys", kKeys, "--start", kStart, "--power-off", at(leap_set + 1.5),
                "--off-for", c.off});
        ASSERT_EQ(pc.report()["power_cuts"].size(), 1u);
        ASSERT_EQ(pc.report()["outcome"], "completed");
        EXPECT_LE(clock_error(pc) + c.behind, 0.5);
        EXPECT_GE(clock_error(pc) + c.behind, -6.0);
        EXPECT_THAT(pc.report()["log_line"].get<std::string>(),
                    HasSubstr(c.reinstated ? "  re-instated resumed" : "  not-re-instated resumed"));
        EXPECT_EQ(closing(pc).find(kDaysLine) != std::string::npos, !c.reinstated);
    }
}

// bios-range-94 without a cut: the restart took seconds, but nothing on
// the PC can tell them from days.
TEST_P(DaysOff, ABiosThatPutsItsOwnDateInNeverClaimsTheDate) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--machine", "bios-range-94", "--keys", kKeys, "--start", kStart}), 5);
    EXPECT_LE(clock_error(pc), 0.5);
    EXPECT_GE(clock_error(pc), -5.0);
    EXPECT_THAT(pc.report()["log_line"].get<std::string>(), EndsWith("  not-re-instated"));
    EXPECT_THAT(closing(pc), HasSubstr(kDaysLine));
}

INSTANTIATE_TEST_SUITE_P(EachCpu, DaysOff, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
