// SPDX-License-Identifier: MIT
// How far behind the true time each machine's clock is left after a whole
// test. The loss is the program's own arithmetic: the saved time and every
// seconds-past-midnight reading it adds are whole seconds, and the restore
// sets the hundredths to 0, so the fractions of three readings (the set at
// 23:59:59.90 is one of them) are dropped; the machine time the program's
// polling takes adds a few hundredths, and reading the date on both sides
// of each time-of-day reading (so that a midnight between them is seen) up
// to a hundredth, and keeping the BIOS fix's verdict in the boot file
// before the leap-year set up to another. The clock is measured at the end, after the chip was read
// back at its next second boundary: DOS's time there reads a tick (0.055 s)
// or less short, which hides the hundredths a machine whose BIOS fails the
// leap day spends on one more date check. SeaBIOS's chip, read back twice
// (once more after its century is put back), ends a second boundary later.
// On the emulated 386 the instructions between those readings take their
// machine time as well: up to 0.06 s more. A band this narrow
// catches a restore that loses or adds a second. The year shift's look at
// the disk after the test (the boot file's last line) takes its machine
// time after the restore too: 0.005 s more. DOSBox's DOS never takes a
// time of day: its own clock, started from the chip's whole second at the
// second boot, stays on the true time once the restore set only the date;
// its keyboard controller ignores the reset command, so RESET.COM's wait
// before its jump (its I/O reads' bound here, with no BIOS tick count to
// read) comes before that boot and moves the second's fraction it drops.
// Bochs's chip reads a written time an hour earlier from its next update on:
// after the restart the clock reads 1999, the restart's time is not counted,
// and the clock ends behind by it. The emulators' machines take their
// emulators' measured time for POST (to the hundredth: DOS drops the
// fraction of the chip's second at boot), for starting a program and, on
// Bochs, for each file operation: QEMU's clock ends 0.3 s further behind
// than a PC with a whole-second POST, Bochs's by a longer restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "profiles/profiles.h"
#include "run_pc.h"

namespace {

struct Band {
    const char* machine;
    double low, high;
};

class Restore : public ::testing::TestWithParam<const char*> {};

// No clock chip: the test stops before it sets anything.
const char* const kNothingToRestore[] = {"no-rtc"};

// Every machine of the profile table: a new one fails until it has a band.
TEST_P(Restore, EachMachineEndsWithinItsBandBehindTheTrueTime) {
    bool x86 = std::string(GetParam()) == "x86";
    const Band bands[] = {
        {"y2k-ready", -2.148, -2.10},
        {"at-bios-fix", -2.148, -2.10},
        {"at-no-fix", -2.148, -2.10},
        {"ps2", -2.148, -2.10},
        {"bios-no-2000", -2.148, -2.10},
        {"bios-no-leap", -2.148, -2.10},
        {"rtc-no-leap", -2.148, -2.10},
        {"no-leap", -2.148, -2.10},
        {"at-boot-fix", -2.148, -2.10},
        {"bios-range-94", -2.148, -2.10},
        {"bios-set-no-2000", -2.148, -2.10},
        // The emulators' machines run the program at their emulators' pace
        // (instructions, video BIOS calls, the floppy DOS's screen copies),
        // which the linked-in program does not pay for its instructions: the
        // restore's readings fall in other seconds on qemu-seabios, so its
        // band spans both CPUs. Bochs's 30 ms a file operation counts the
        // kept verdict's boot-file write as well, and the chip's reading kept
        // beside the saved time and read back.
        {"qemu-seabios", -3.10, -2.75},
        {"dosbox", -0.45, -0.30},
        {"bochs", -14.22, -14.05},
        {"v86", -2.76, -2.70},
        {"dosbox-bios", -1.53, -1.43},
        {"dosbox-x", -2.20, -2.10},
    };
    for (const machine::Profile& profile : machine::profiles()) {
        SCOPED_TRACE(profile.name);
        if (std::find(std::begin(kNothingToRestore), std::end(kNothingToRestore), profile.name) !=
            std::end(kNothingToRestore))
            continue;
        const Band* band =
            std::find_if(std::begin(bands), std::end(bands), [&](const Band& b) { return profile.name == b.machine; });
        if (band == std::end(bands)) {
            ADD_FAILURE() << "no band written for the machine " << profile.name;
            continue;
        }
        const Band& b = *band;
        e2e::PcRun pc(GetParam());
        pc.run({"--machine", b.machine, "--keys", "enter,enter,enter", "--start", "1999-06-15 10:20:30"});
        double error = pc.report()["clock"]["error_seconds"];
        EXPECT_GE(error, b.low - (x86 ? 0.06 : 0.0));
        EXPECT_LE(error, b.high - (x86 ? 0.035 : 0.0));
    }
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Restore, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
