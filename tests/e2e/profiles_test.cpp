// SPDX-License-Identifier: MIT
// The whole test on every machine profile, as a user runs it: Enter at
// every prompt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "profiles/profiles.h"
#include "pc/test_disk.h"
#include "run_pc.h"

namespace {

using e2e::at;
using e2e::PcRun;
using ::testing::HasSubstr;

enum class Advice { none, screen5_rtc, screen5_both, screen6 };

struct Outcome {
    const char* machine;
    unsigned char results_character;
    const char* rows[7];  // rows 6, 8, ..., 18 at column 45
    Advice advice;
    int exit_status;
    // The clock left after the restore, DOS's date and the chip's (the test
    // starts on 15 June 1999); DOS's time of day is the true one.
    const char* dos_date = "1999-06-15";
    const char* rtc_date = "1999-06-15";
    // DOS held the restored time when read back, its days known, and the
    // closing screen says so.
    bool restore_held = true;
    // Whole hours the clock ends ahead of the true time (whole days aside).
    int hours_ahead = 0;
    // Seconds the clock may end behind the true time: a few, unless the
    // machine's clock went back across a span the test cannot count.
    double may_be_behind = 5.0;
};

const char* const kRtcNa = "N/A - RTC Rollover was OK";
const char* const kBiosNa = "N/A - BIOS Leap Year was OK";

const Outcome kOutcomes[] = {
    {"y2k-ready", '@', {"Pass", "Pass", "Pass", kRtcNa, "Pass", kBiosNa, "Pass"}, Advice::none, 0},
    {"at-bios-fix", 'A', {"Pass", "Fail", "Pass", "Pass", "Pass", kBiosNa, "Pass"}, Advice::screen5_rtc, 1},
    {"at-no-fix", 'A', {"Pass", "Fail", "Pass", "Fail", "Pass", kBiosNa, "Pass"}, Advice::screen5_both, 5},
    {"ps2", 0x81, {"Pass", "Fail", "Pass", "Pass", "Pass", kBiosNa, "Pass"}, Advice::screen5_rtc, 1},
    {"bios-no-2000", 'B', {"Fail", "Pass", "Pass", kRtcNa, "Pass", kBiosNa, "Pass"}, Advice::screen6, 2},
    {"bios-no-leap", '@', {"Pass", "Pass", "Pass", kRtcNa, "Fail", "Pass", "Pass"}, Advice::screen6, 8},
    {"rtc-no-leap", '@', {"Pass", "Pass", "Pass", kRtcNa, "Pass", kBiosNa, "Fail"}, Advice::screen6, 16},
    {"no-leap", '@', {"Pass", "Pass", "Pass", kRtcNa, "Fail", "Fail", "Fail"}, Advice::screen6, 24},
    // The installed fix turns at-no-fix into at-bios-fix.
    {"at-boot-fix", 'A', {"Pass", "Fail", "Pass", "Pass", "Pass", kBiosNa, "Pass"}, Advice::screen5_rtc, 1},
    // The plain chip's 1900 is put back to 1994 at the restart: the time of
    // day comes back, but not how many days the restart took, and the
    // closing screen says the time could not be re-instated.
    {"bios-range-94",
     'A',
     {"Pass", "Fail", "Pass", "Fail", "Pass", kBiosNa, "Pass"},
     Advice::screen5_both,
     5,
     "1999-06-15",
     "1999-06-15",
     false},
    // 28 February 2000 never reaches the chip, which runs on in January: the
    // chip's leap day is what the test sees fail.
    {"bios-set-no-2000", '@', {"Pass", "Pass", "Pass", kRtcNa, "Pass", kBiosNa, "Fail"}, Advice::screen6, 16},
    // The chip shows the host's time and DOS never takes a time of day: both
    // rollovers and both leap days fail, 29 February set by hand stays. The
    // clock went back across the restart and never ran past the leap-year
    // test's midnight, so nothing is counted in and DOS stays on the true
    // date. Read back, the clock is not what was set, so the closing screen
    // says the time could not be re-instated.
    {"dosbox",
     'C',
     {"Fail", "Fail", "Pass", "Fail", "Fail", "Pass", "Fail"},
     Advice::screen6,
     31,
     "1999-06-15",
     "1999-06-15",
     false},
    // Everything passes; SeaBIOS puts the restored 1999 back without its
    // century, and the program writes the century register back itself.
    {"qemu-seabios", '@', {"Pass", "Pass", "Pass", kRtcNa, "Pass", kBiosNa, "Pass"}, Advice::none, 0},
    // Bochs as its measured machine runs: its chip reads a written time an
    // hour earlier from its next update on, so after the restart the clock
    // reads 1999 and the restart's time cannot be counted: the clock ends
    // behind by it, well within two minutes.
    {"bochs",
     'A',
     {"Pass", "Fail", "Pass", "Fail", "Pass", kBiosNa, "Fail"},
     Advice::screen6,
     21,
     "1999-06-15",
     "1999-06-15",
     true,
     0,
     120.0},
    // v86's chip and the floppy on DOSBox's BIOS both show the host's clock
    // and ignore writes: both rollovers of the chip and its leap day fail,
    // while DOS, which keeps its clock by the ticks, passes its own. After
    // the restart DOS takes the chip's time, the real one, which is kept.
    {"v86", 'A', {"Pass", "Fail", "Pass", "Fail", "Pass", kBiosNa, "Fail"}, Advice::screen6, 21},
    {"dosbox-bios", 'A', {"Pass", "Fail", "Pass", "Fail", "Pass", kBiosNa, "Fail"}, Advice::screen6, 21},
    // DOSBox-X's chip rolls into 2000 with its century but never shows 29
    // February: only the chip's leap day fails.
    {"dosbox-x", '@', {"Pass", "Pass", "Pass", kRtcNa, "Pass", kBiosNa, "Fail"}, Advice::screen6, 16},
};

// A machine whose whole test ends before the restart, with its own test below.
const char* const kStopsEarly[] = {"no-rtc"};

// Every profile of the machine table but those: one that is new has no
// outcome here yet and fails until it gets one.
std::vector<std::string> whole_test_machines() {
    std::vector<std::string> names;
    for (const machine::Profile& p : machine::profiles())
        if (std::find(std::begin(kStopsEarly), std::end(kStopsEarly), p.name) == std::end(kStopsEarly))
            names.push_back(p.name);
    return names;
}

const Outcome* outcome_of(const std::string& name) {
    for (const Outcome& o : kOutcomes)
        if (name == o.machine) return &o;
    return nullptr;
}

TEST(ProfileOutcomes, EachOutcomeIsForAMachineOfTheTable) {
    for (const Outcome& o : kOutcomes) EXPECT_TRUE(machine::find_profile(o.machine)) << o.machine;
}

class Profiles : public ::testing::TestWithParam<std::tuple<std::string, const char*>> {};

TEST_P(Profiles, WholeTestGivesTheMachinesOutcomeAndPutsEverythingBack) {
    const auto& [name, cpu] = GetParam();
    const Outcome* expected = outcome_of(name);
    ASSERT_NE(expected, nullptr) << "no outcome written for the machine " << name;
    const Outcome& o = *expected;
    PcRun pc(cpu);
    ASSERT_EQ(pc.run({"--machine", o.machine, "--keys", "enter,enter,enter", "--start", "1999-06-15 10:20:30"}),
              o.exit_status)
        << pc.err();
    const nlohmann::json& r = pc.report();
    ASSERT_EQ(r["runs"].size(), 2u);
    EXPECT_EQ(r["runs"][0]["command_line"], "A:\\CENTRIO.EXE");
    EXPECT_EQ(r["runs"][0]["end"], "restart");
    std::string second = r["runs"][1]["command_line"];
    std::string expected_line = "A:\\CENTRIO.EXE ";
    if (o.results_character < 0x80) {
        expected_line += static_cast<char>(o.results_character);
    } else {
        expected_line += static_cast<char>(0xC0 | (o.results_character >> 6));
        expected_line += static_cast<char>(0x80 | (o.results_character & 0x3F));
    }
    EXPECT_EQ(second, expected_line);
    EXPECT_EQ(r["runs"][1]["exit_status"], o.exit_status);
    EXPECT_EQ(r["boots"], 2);

    // Snapshot 2 is the grid waiting at its summary prompt.
    for (int i = 0; i < 7; ++i) {
        std::string row = pc.screen_row(2, 6 + 2 * i);
        std::string want = o.rows[i];
        EXPECT_EQ(at(row, 45, static_cast<int>(want.size()) + 1), want + " ") << "row " << 6 + 2 * i;
        EXPECT_EQ(at(row, 43, 1), ":");
    }
    std::string prompt = pc.screen_row(2, 23);
    if (o.advice == Advice::none) {
        EXPECT_EQ(at(prompt, 27, 25), " Press [Enter] to Finish ");
    } else {
        EXPECT_EQ(at(prompt, 26, 27), " Press [Enter] to Continue ");
        std::string advice = pc.screen_text(3);
        bool rtc_line = advice.find("Horolog RealTime Software") != std::string::npos;
        bool boot_line = advice.find("Kalendix Boot Fix Software") != std::string::npos;
        bool cannot_fix = advice.find("cannot fix your BIOS date problems") != std::string::npos;
        EXPECT_EQ(rtc_line, o.advice == Advice::screen5_rtc || o.advice == Advice::screen5_both) << advice;
        EXPECT_EQ(boot_line, o.advice == Advice::screen5_both) << advice;
        EXPECT_EQ(cannot_fix, o.advice == Advice::screen6) << advice;
    }
    int last = pc.snapshot_count();
    EXPECT_EQ(last, o.advice == Advice::none ? 3 : 4);
    EXPECT_EQ(at(pc.screen_row(last, 2), 1, 61), o.restore_held
                                                     ? "Your date and time have been re-instated. Please check them. "
                                                     : "Your date and time could not be re-instated. Please set them.");

    // Everything back: boot file, no saved time, the clock on the true time
    // of day and on the machine's restored dates.
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    EXPECT_FALSE(pc.has("OLDTIME.DAT"));
    double error = std::remainder(r["clock"]["error_seconds"].get<double>() - o.hours_ahead * 3600.0, 86400.0);
    EXPECT_LE(error, 1.0);
    EXPECT_GE(error, -o.may_be_behind);
    EXPECT_EQ(r["clock"]["dos"].get<std::string>().substr(0, 10), o.dos_date);
    EXPECT_EQ(r["clock"]["rtc"].get<std::string>().substr(0, 10), o.rtc_date);
}

INSTANTIATE_TEST_SUITE_P(AllMachines, Profiles,
                         ::testing::Combine(::testing::ValuesIn(whole_test_machines()),
                                            ::testing::ValuesIn(e2e::kCpus)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, const char*>>& info) {
                             std::string name = std::get<0>(info.param);
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name + "_" + std::get<1>(info.param);
                         });

class ProfilesOnEachCpu : public ::testing::TestWithParam<const char*> {};

TEST_P(ProfilesOnEachCpu, BootFixOnAnAtWithoutTheBiosRepairComesOutAsTheRepairingBios) {
    const std::vector<std::string> common{"--keys", "enter,enter,enter", "--start", "1999-06-15 10:20:30"};
    auto run = [&](std::vector<std::string> machine, PcRun& pc) {
        machine.insert(machine.end(), common.begin(), common.end());
        return pc.run(machine);
    };
    PcRun fixed(GetParam());
    PcRun repairing(GetParam());
    EXPECT_EQ(run({"--machine", "at-no-fix", "--set", "boot-fix=yes"}, fixed), 1) << fixed.err();
    EXPECT_EQ(run({"--machine", "at-bios-fix"}, repairing), 1) << repairing.err();

    ASSERT_EQ(fixed.snapshot_count(), repairing.snapshot_count());
    for (int n = 1; n <= fixed.snapshot_count(); ++n) {
        EXPECT_EQ(fixed.screen_text(n), repairing.screen_text(n)) << "snapshot " << n;
        EXPECT_EQ(fixed.attributes(n), repairing.attributes(n)) << "snapshot " << n;
    }
    const nlohmann::json& f = fixed.report();
    const nlohmann::json& r = repairing.report();
    EXPECT_EQ(f["boots"], r["boots"]);
    ASSERT_EQ(f["runs"].size(), r["runs"].size());
    for (std::size_t i = 0; i < f["runs"].size(); ++i) {
        EXPECT_EQ(f["runs"][i]["command_line"], r["runs"][i]["command_line"]);
        EXPECT_EQ(f["runs"][i]["exit_status"], r["runs"][i]["exit_status"]);
    }
    EXPECT_EQ(f["clock"]["dos"], r["clock"]["dos"]);
    EXPECT_EQ(f["clock"]["rtc"], r["clock"]["rtc"]);
    // The fix's own port accesses take a few microseconds at each boot.
    EXPECT_NEAR(f["clock"]["error_seconds"].get<double>(), r["clock"]["error_seconds"].get<double>(), 0.001);
}

TEST_P(ProfilesOnEachCpu, NoClockChipStopsAtTheCmosScreen) {
    PcRun pc(GetParam());
    EXPECT_EQ(pc.run({"--machine", "no-rtc", "--keys", "enter,enter"}), 80);
    EXPECT_EQ(pc.report()["runs"].size(), 1u);
    EXPECT_THAT(pc.screen_text(2), HasSubstr("Centurio was unable to set the CMOS date correctly."));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), machine::kFreshAutoexec);
    EXPECT_EQ(pc.file("OLDTIME.DAT"), "");
}

// CENTRIO alone, on a disk without the year shift around its block.
TEST_P(ProfilesOnEachCpu, StartInTheYear2000RefusesOnEveryMachine) {
    for (const char* m : {"y2k-ready", "at-no-fix", "ps2", "no-leap"}) {
        PcRun pc(GetParam());
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT", e2e::kBlockAlone);
        EXPECT_EQ(pc.run({"--machine", m, "--keys", "enter,enter", "--start", "2000-03-01 12:00:00"}), 80) << m;
        EXPECT_THAT(pc.screen_text(2), HasSubstr("This computer is already running in the 21st century!")) << m;
        EXPECT_EQ(pc.file("AUTOEXEC.BAT"), e2e::kBlockAlone) << m;
        // Untouched: DOS took the chip's whole seconds at boot.
        EXPECT_LE(pc.report()["clock"]["error_seconds"].get<double>(), 0.1) << m;
        EXPECT_GT(pc.report()["clock"]["error_seconds"].get<double>(), -1.1) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfilesOnEachCpu, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
