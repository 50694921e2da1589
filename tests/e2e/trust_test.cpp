// SPDX-License-Identifier: MIT
// Clocks that go back across the restart, stop, or keep the century apart,
// and tests left unfinished: the test never leaves the clock wrong while
// its closing screen says it is right.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::HasSubstr;
using ::testing::Not;

const char kKeys[] = "enter,enter,enter,enter";
const char* const kStarts[] = {"1999-06-15 10:00:00", "1999-06-15 20:00:00", "1999-06-15 23:59:50",
                               "1999-02-28 23:59:50", "1999-12-30 12:00:00"};
const char kRestartLine[] = "The time the restart took could not be counted: the clock may be behind by it.";
const char kLeapLine[] = "The leap-year test's time could not be counted: the clock may be behind by it.";
const char kKeptLine[] = "After the restart the clock showed the real time: it has been kept.";

double error(const PcRun& pc) { return pc.report()["clock"]["error_seconds"].get<double>(); }
std::string date_of(const PcRun& pc, const char* clock) {
    return pc.report()["clock"][clock].get<std::string>().substr(0, 10);
}
std::string closing(const PcRun& pc) { return pc.screen_text(pc.snapshot_count()); }

class Trust : public ::testing::TestWithParam<const char*> {};

// Bochs's chip reads an hour early after the first part's set: 31 December
// 1999 23:00 after the restart. Counting its time of day would put the
// clock 23 hours ahead; counted as nothing, it ends behind by the restart.
TEST_P(Trust, BochsEndsBehindByTheRestartNeverAhead) {
    for (const char* start : kStarts) {
        SCOPED_TRACE(start);
        PcRun pc(GetParam());
        pc.run({"--machine", "bochs", "--keys", kKeys, "--start", start});
        EXPECT_LE(error(pc), 0.0);
        EXPECT_GE(error(pc), -120.0);
        EXPECT_THAT(closing(pc), HasSubstr(kRestartLine));
        EXPECT_THAT(closing(pc), Not(HasSubstr(kLeapLine)));
    }
}

// The restore's write reads back as written until the chip's next update,
// within a second, and an hour early from then on. The program reads the
// chip back after that update, so however fast the keys come the chip ends
// an hour behind DOS and the closing screen says so.
TEST_P(Trust, BochsChipEndsAnHourBehindDosAndTheClosingScreenSaysSo) {
    for (const char* keys : {"enter,enter,enter", "wait=20,enter,wait=5,enter,wait=5,enter"}) {
        SCOPED_TRACE(keys);
        PcRun pc(GetParam());
        pc.run({"--machine", "bochs", "--keys", keys, "--start", "1999-06-15 10:20:30"});
        std::string dos = pc.report()["clock"]["dos"], rtc = pc.report()["clock"]["rtc"];
        int behind = std::stoi(dos.substr(11, 2)) - std::stoi(rtc.substr(11, 2));
        EXPECT_EQ(behind, 1) << "DOS " << dos << ", chip " << rtc;
        EXPECT_EQ(dos.substr(0, 10), rtc.substr(0, 10));
        EXPECT_LE(error(pc), 0.0);
        EXPECT_GE(error(pc), -120.0);
        EXPECT_THAT(closing(pc), HasSubstr("The clock chip is 1 h 0 min behind DOS's date and time:"));
        EXPECT_THAT(closing(pc), HasSubstr("please set it in the PC's setup."));
    }
}

// DOSBox's chip shows the host's time and its DOS takes it at the restart:
// the real time, which the test keeps; DOS never takes the leap-year test's
// time either, so that span is not counted, and DOS stays on the true date.
TEST_P(Trust, DosboxEndsOnTheTrueDate) {
    for (const char* start : kStarts) {
        SCOPED_TRACE(start);
        PcRun pc(GetParam());
        pc.run({"--machine", "dosbox", "--keys", kKeys, "--start", start});
        EXPECT_EQ(date_of(pc, "dos"), date_of(pc, "true"));
        EXPECT_THAT(closing(pc), HasSubstr(kKeptLine));
        EXPECT_THAT(closing(pc), Not(HasSubstr(kRestartLine)));
        EXPECT_THAT(closing(pc), HasSubstr(kLeapLine));
    }
}

// SeaBIOS writes a set date's century only into its own copy: the chip
// would stay in 2099. The program puts the century back in the chip.
TEST_P(Trust, QemuEndsWithTheChipInDossCentury) {
    for (const char* start : kStarts) {
        SCOPED_TRACE(start);
        PcRun pc(GetParam());
        EXPECT_EQ(pc.run({"--machine", "qemu-seabios", "--keys", kKeys, "--start", start}), 0);
        EXPECT_EQ(pc.report()["clock"]["rtc"].get<std::string>().substr(0, 16),
                  pc.report()["clock"]["dos"].get<std::string>().substr(0, 16));
        EXPECT_EQ(date_of(pc, "dos"), date_of(pc, "true"));
        EXPECT_THAT(closing(pc), Not(HasSubstr("clock chip")));
    }
}

// Every other machine's restore is as it was: no line, the real time.
TEST_P(Trust, ClocksThatRunOnCountBothSpansAndSayNothingMore) {
    for (const char* machine : {"y2k-ready", "at-no-fix", "bios-no-2000", "bios-no-leap", "ps2"}) {
        SCOPED_TRACE(machine);
        PcRun pc(GetParam());
        pc.run({"--machine", machine, "--keys", kKeys, "--start", "1999-06-15 20:00:00"});
        EXPECT_GE(error(pc), -2.2);
        EXPECT_LE(error(pc), 0.0);
        EXPECT_EQ(pc.screen_row(pc.snapshot_count(), 7).find_first_not_of(' '), std::string::npos);
    }
}

// A DOS clock that stops at the day's last tick: every wait ends, the dates
// that did not roll fail, and the leap-year test's time is not counted.
TEST_P(Trust, AStoppedDosClockEndsEveryWaitAndFailsTheRollovers) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--set", "dos-clock-stops=at-midnight", "--keys", kKeys, "--start", "1999-06-15 10:20:30"}),
              2 + 8);
    EXPECT_EQ(pc.report()["runs"].size(), 2u);
    EXPECT_THAT(closing(pc), HasSubstr(kLeapLine));
    EXPECT_LE(error(pc), 0.0);
    EXPECT_GE(error(pc), -60.0);
    // From 23:59:55 on the first part waits for midnight: on this clock it
    // never comes, and the wait still ends.
    PcRun late(GetParam());
    late.run({"--set", "dos-clock-stops=at-midnight", "--keys", kKeys, "--start", "1999-06-15 23:59:50"});
    EXPECT_EQ(late.report()["runs"].size(), 2u);
}

// Power lost after the set, before the block was armed: the next boot puts
// the real time back before the welcome screen, whatever the user answers.
TEST_P(Trust, AnUnfinishedTestsTimeComesBackBeforeTheWelcomeScreen) {
    PcRun esc(GetParam());
    esc.run({"--keys", "enter,esc", "--start", "1999-06-15 10:20:30", "--power-off", "at=8", "--off-for", "5s"});
    EXPECT_GE(error(esc), -3.0);
    EXPECT_LE(error(esc), 0.5);
    std::string welcome = esc.screen_text(esc.snapshot_count());
    EXPECT_THAT(welcome, HasSubstr("Press [Esc] to quit Centurio"));
    EXPECT_THAT(welcome, HasSubstr("Your date and time, saved by a test that did not finish,"));
    EXPECT_FALSE(esc.has("OLDTIME.DAT"));

    PcRun enter(GetParam());
    enter.run({"--keys", "enter", "--start", "1999-06-15 10:20:30", "--power-off", "at=8", "--off-for", "5s"});
    EXPECT_EQ(enter.run({"--keys", kKeys}), 0);
    EXPECT_EQ(enter.report()["outcome"], "completed");
    EXPECT_GE(error(enter), -5.0);
    EXPECT_LE(error(enter), 0.5);
}

// A test stopped at the restart (during POST) or in the leap-year test's
// wait, on a PC that comes back with its clock put right: the second part
// finds the real time and keeps it. Left to run on, the clock counts both
// spans as ever. A cut in the leap-year test's wait comes after the BIOS
// fix's verdict was kept: the resumed grid shows that verdict, as the test
// without a cut does, not the chip as it was put right. (SeaBIOS's longer
// POST puts qemu-seabios's leap-year wait from 20.3 s on.)
TEST_P(Trust, APcBackWithItsClockRightKeepsIt) {
    const struct {
        const char* machine;
        const char* cut_at;
        bool right;
        const char* fix;  // row 12 of a resumed test, as kept
    } cases[] = {
        {"qemu-seabios", "at=13", true, nullptr},  {"qemu-seabios", "at=21", true, "n/a"},
        {"y2k-ready", "at=13", true, nullptr},     {"at-no-fix", "at=20", true, "fail"},
        {"qemu-seabios", "at=13", false, nullptr}, {"y2k-ready", "at=20", false, "n/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + c.cut_at + (c.right ? ", back right" : ""));
        PcRun pc(GetParam());
        std::vector<std::string> args = {"--machine",           c.machine,     "--keys", kKeys,       "--start",
                                         "1999-07-04 03:17:40", "--power-off", c.cut_at, "--off-for", "2m"};
        if (c.right) args.push_back("--back-at-true-time");
        pc.run(args);
        ASSERT_EQ(pc.report()["power_cuts"].size(), 1u);
        EXPECT_EQ(pc.report()["back_at_true_time"], c.right);
        const auto options = pc.report()["options"].get<std::vector<std::string>>();
        EXPECT_EQ(std::count(options.begin(), options.end(), "--back-at-true-time"), c.right ? 1 : 0)
            << "a replay brings it back so";
        EXPECT_EQ(pc.report()["outcome"], "completed");
        EXPECT_LE(error(pc), 0.0);
        // Each whole-second reading drops under a second: the chip's at the
        // boot after the cut and the one kept, or the three a carried
        // restore adds (how much depends on where POST and the program
        // starts leave the machine time in the chip's second); on
        // qemu-seabios the year shift's starts add their load time and move
        // one more reading across a second. Keeping the BIOS fix's verdict in
        // the boot file takes the emulated 386 about 0.01 s more after the
        // clock was found right.
        EXPECT_GE(error(pc), c.right ? -2.61 : -4.6);
        if (c.fix != nullptr) {
            EXPECT_EQ(pc.report()["results"]["grid"][3]["look"], c.fix);
            EXPECT_TRUE(pc.report()["results"]["resumed"].get<bool>());
            EXPECT_TRUE(pc.report()["log_line"].get<std::string>().ends_with(" re-instated resumed"));
        }
        EXPECT_EQ(closing(pc).find(kKeptLine) != std::string::npos, c.right);
        EXPECT_THAT(closing(pc), Not(HasSubstr(kRestartLine)));
    }
}

// A chip that ignores writes (DOSBox's) keeps the real time; a DOS clock
// that stood still through the leap-year test's midnight leaves DOS behind
// by that span. The closing screen names DOS, not the chip, and by as much
// as it is behind.
TEST_P(Trust, ADosClockBehindARightChipIsTheOneToSet) {
    PcRun pc(GetParam());
    pc.run({"--machine", "dosbox", "--set", "dos-sets-time=yes", "--set", "dos-midnight=yes", "--set",
            "dos-clock-stops=at-midnight", "--keys", kKeys, "--start", "1999-06-15 10:00:00"});
    const std::string screen = closing(pc);
    const std::string said = "DOS's date and time are ";
    const std::size_t at = screen.find(said);
    ASSERT_NE(at, std::string::npos) << screen;
    const int behind = std::stoi(screen.substr(at + said.size()));
    EXPECT_THAT(screen.substr(at),
                ::testing::StartsWith(said + std::to_string(behind) + " s behind the clock chip's:"));
    EXPECT_NEAR(behind, -error(pc), 1.0);
    EXPECT_GT(behind, 2);
    EXPECT_THAT(screen, HasSubstr("please set them with DOS's DATE and TIME commands."));
    EXPECT_THAT(screen, Not(HasSubstr("PC's setup")));
    EXPECT_EQ(pc.report()["clock"]["rtc"].get<std::string>().substr(0, 19),
              pc.report()["clock"]["true"].get<std::string>().substr(0, 19));
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Trust, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
