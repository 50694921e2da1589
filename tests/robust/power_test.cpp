// SPDX-License-Identifier: MIT
// The power switch: a cut right after or just before a file operation, or at
// a machine time; what the PC keeps through the dark (the disk as written,
// the chip on its battery), the boots that follow, and --power-off/--off-for.
#include <gtest/gtest.h>

#include <cstring>

#include "dos/guest.h"
#include "dos/interrupts.h"
#include "pc/boot.h"
#include "cli/options.h"
#include "hw/bus.h"
#include "support.h"

namespace {

using namespace std::chrono;
using machine::Registers;
using testing_support::TestMachine;

machine::TrueTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return machine::TrueTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

constexpr std::uint16_t kBuffer = 0x2000;

Registers dos(machine::Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = kBuffer;
    machine::interrupt(m, 0x21, r);
    return r;
}

// A program that writes "run N" to A.TXT in three operations (create, write,
// close), saying what the file held when it started; it stops as soon as
// the machine halts, as every CPU must.
struct Writer {
    std::vector<std::string> found;  // A.TXT at the start of each run
    testing_support::Launcher launcher(TestMachine& tm) {
        return [this, &tm](machine::Machine& m, const std::vector<std::string>&) {
            found.push_back(tm.has_file("A.TXT") ? tm.file("A.TXT") : "<none>");
            std::string text = "run " + std::to_string(found.size());
            machine::guest_write(m, kBuffer, 0, "A.TXT", 6);
            machine::guest_write(m, kBuffer, 0x100, text.data(), text.size());
            Registers r = dos(m, 0x3C00);
            if (m.halt == machine::Halt::none) dos(m, 0x4000, r.ax, static_cast<std::uint16_t>(text.size()), 0x100);
            if (m.halt == machine::Halt::none) dos(m, 0x3E00, r.ax);
            machine::ProgramRun run;
            run.end = machine::run_end_of(m);
            return run;
        };
    }
};

struct PoweredMachine {
    TestMachine tm;
    explicit PoweredMachine(const char* profile = "y2k-ready", bool battery_dead = false) {
        machine::Profile p = *machine::find_profile(profile);
        p.rtc.battery_dead = battery_dead;
        machine::power_on(tm.pc(), p, at(1999, 6, 1, 12, 0, 0), machine::Speed::virtual_time);
        tm.put_file("CENTRIO.EXE", "MZ");
        tm.put_file("AUTOEXEC.BAT", "CENTRIO\r\n");
    }
    machine::Machine& pc() { return tm.pc(); }
};

TEST(PowerSwitch, ACutRightAfterAnOperationKeepsWhatTheDiskDidAndThePcBootsOn) {
    PoweredMachine pm;
    pm.pc().floppy.faults.power_off_after = 2;  // the write
    Writer w;
    machine::Session s = testing_support::run_boots(pm.pc(), w.launcher(pm.tm));
    EXPECT_EQ(s.boots, 2);
    ASSERT_EQ(s.power_cuts.size(), 1u);
    EXPECT_EQ(s.power_cuts[0].operations, 2);
    EXPECT_EQ(s.power_cuts[0].last_op, machine::FileOp::write);
    EXPECT_EQ(s.power_cuts[0].written, 5);
    // The write reached the disk, the close never came; the next boot ran on.
    EXPECT_EQ(w.found, (std::vector<std::string>{"<none>", "run 1"}));
    EXPECT_EQ(pm.tm.file("A.TXT"), "run 2");
    ASSERT_EQ(s.runs.size(), 2u);
    EXPECT_EQ(s.runs[0].end, machine::RunEnd::power_off);
    EXPECT_EQ(s.runs[1].end, machine::RunEnd::exited);
    EXPECT_EQ(pm.pc().halt, machine::Halt::none);
}

TEST(PowerSwitch, ACutBeforeAnOperationLeavesItUndone) {
    PoweredMachine pm;
    pm.pc().floppy.faults.power_off_before = 2;
    Writer w;
    machine::Session s = testing_support::run_boots(pm.pc(), w.launcher(pm.tm));
    ASSERT_EQ(s.power_cuts.size(), 1u);
    EXPECT_EQ(s.power_cuts[0].operations, 1);
    EXPECT_EQ(s.power_cuts[0].last_op, machine::FileOp::create);
    EXPECT_EQ(w.found, (std::vector<std::string>{"<none>", ""}));
    EXPECT_EQ(pm.pc().floppy.faults.op_counts[static_cast<std::size_t>(machine::FileOp::write)], 1);
}

TEST(PowerSwitch, ACutAtAMachineTimeStopsTheNextServiceAndPortAccess) {
    PoweredMachine pm;
    machine::Machine& m = pm.pc();
    machine::MachineTime cut = seconds(10);
    m.power.cut_at = cut;
    std::vector<machine::MachineTime> stopped;
    testing_support::Launcher poller = [&](machine::Machine& pc, const std::vector<std::string>&) {
        // Reads the time of day for at most a minute of machine time.
        for (int i = 0; i < 60000 && pc.halt == machine::Halt::none; ++i) dos(pc, 0x2C00);
        stopped.push_back(machine::now(pc.clock));
        machine::ProgramRun run;
        run.end = machine::run_end_of(pc);
        return run;
    };
    machine::Session s = testing_support::run_boots(m, poller);
    ASSERT_EQ(s.power_cuts.size(), 1u);
    EXPECT_GE(s.power_cuts[0].at, cut);
    EXPECT_LT(s.power_cuts[0].at, cut + milliseconds(2));
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(s.runs[0].end, machine::RunEnd::power_off);
    EXPECT_EQ(s.runs[1].end, machine::RunEnd::exited);
    // Off for its 5 seconds, then a second boot; the switch cuts once.
    EXPECT_GE(stopped[1] - stopped[0], seconds(5) + seconds(60));

    // The bus answers nothing once the power has gone.
    m.power.cut_at = machine::now(m.clock);
    EXPECT_EQ(machine::io_in(m, machine::kCmosDataPort), 0xFF);
    EXPECT_EQ(m.halt, machine::Halt::power_off);
}

// The chip through the dark: on a good battery it counts on and reads the
// true time; with a dead one its time and RAM are gone and status D says so.
TEST(PowerSwitch, TheChipRunsOnItsBatteryOrLosesEverythingWithADeadOne) {
    for (bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "dead battery" : "good battery");
        PoweredMachine pm("y2k-ready", dead);
        machine::Machine& m = pm.pc();
        m.power.off_for = hours(2);
        machine::rtc_write_register(m.rtc, 0x30, 0x5A, machine::now(m.clock));  // a byte of CMOS RAM
        m.floppy.faults.power_off_after = 1;
        Writer w;
        machine::Session s = testing_support::run_boots(m, w.launcher(pm.tm));
        ASSERT_EQ(s.power_cuts.size(), 1u);
        machine::MachineTime t = machine::now(m.clock);
        EXPECT_GE(t, hours(2));
        machine::RtcDateTime chip = machine::rtc_read_datetime(m.rtc, 0x32, t);
        std::uint8_t status_d = machine::rtc_read_register(m.rtc, machine::cmos::kStatusD, t);
        std::uint8_t ram = machine::rtc_read_register(m.rtc, 0x30, t);
        machine::DosDate dos_date = machine::dos_get_date(m.dos_clock, t);
        if (!dead) {
            auto truth = floor<seconds>(machine::true_now(m));
            auto chip_time =
                sys_days{year{chip.century * 100 + chip.year} / month{unsigned(chip.month)} / day{unsigned(chip.day)}} +
                hours{chip.hour} + minutes{chip.minute} + seconds{chip.second};
            EXPECT_LE(abs(chip_time - truth), seconds(1));
            EXPECT_EQ(status_d, machine::cmos::kVrt);
            EXPECT_EQ(ram, 0x5A);
            EXPECT_EQ(dos_date, (machine::DosDate{1999, 6, 1}));
        } else {
            EXPECT_FALSE(chip.valid);
            EXPECT_EQ(status_d, 0);
            EXPECT_EQ(ram, 0);
            EXPECT_EQ(dos_date, (machine::DosDate{1980, 1, 4}));
        }
    }
}

// A power cut can leave no boot file (between its removal and the rename of
// the rebuilt one); DOS then asks for the date and the time, as COMMAND.COM
// does, showing the clock the test left: Enter keeps it, a typed one is set.
TEST(PowerSwitch, WithoutABootFileDosAsksForTheDateAndTheTime) {
    TestMachine tm;
    machine::Profile p = *machine::find_profile("y2k-ready");
    machine::power_on(tm.pc(), p, at(2000, 1, 1, 0, 0, 10), machine::Speed::virtual_time);
    tm.type("x,enter,1,2,-,3,1,-,9,9,enter,2,3,:,5,9,enter");
    testing_support::Launcher none = [](machine::Machine&, const std::vector<std::string>&) {
        return machine::ProgramRun{};
    };
    machine::Session s = testing_support::run_boots(tm.pc(), none);
    EXPECT_TRUE(s.runs.empty());
    EXPECT_EQ(tm.dos_row(2).substr(0, 30), "Current date is Sat 01-01-2000");
    EXPECT_EQ(tm.dos_row(3).substr(0, 28), "Enter new date (mm-dd-yy): x");
    EXPECT_EQ(tm.dos_row(4).substr(0, 12), "Invalid date");
    EXPECT_EQ(tm.dos_row(5).substr(0, 35), "Enter new date (mm-dd-yy): 12-31-99");
    EXPECT_EQ(tm.dos_row(6).substr(0, 15), "Current time is");
    EXPECT_EQ(tm.dos_row(7).substr(0, 21), "Enter new time: 23:59");
    machine::MachineTime t = machine::now(tm.pc().clock);
    EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, t), (machine::DosDate{1999, 12, 31}));
    EXPECT_EQ(machine::dos_get_time(tm.pc().dos_clock, t).minute, 59);
}

TEST(PowerOption, TakesAnOperationOrAMachineTimeAndADurationWithItsUnit) {
    using When = machine::PowerOff::When;
    struct Case {
        const char* text;
        bool ok;
        When when;
        int operation;
        machine::MachineTime at;
    };
    const Case cases[] = {
        {"after-op=1", true, When::after_op, 1, {}},
        {"after-op=250", true, When::after_op, 250, {}},
        {"before-op=7", true, When::before_op, 7, {}},
        {"at=12.5", true, When::at_time, 0, milliseconds(12500)},
        {"at=0.000001", true, When::at_time, 0, microseconds(1)},
        {"at=90", true, When::at_time, 0, seconds(90)},
        {"after-op=0", false, {}, 0, {}},
        {"after-op=-1", false, {}, 0, {}},
        {"after-op=", false, {}, 0, {}},
        {"after-op=1x", false, {}, 0, {}},
        {"after-op=9999999999", false, {}, 0, {}},
        {"at=", false, {}, 0, {}},
        {"at=1.", false, {}, 0, {}},
        {"at=.5", false, {}, 0, {}},
        {"at=1.0000001", false, {}, 0, {}},
        {"at=99999999999999999999", false, {}, 0, {}},
        {"op=3", false, {}, 0, {}},
        {"", false, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = machine::cli::parse_power_off(c.text);
        ASSERT_EQ(p.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(p->when, c.when);
        EXPECT_EQ(p->operation, c.operation);
        EXPECT_EQ(p->at, c.at);
    }
    struct Duration {
        const char* text;
        std::optional<machine::MachineTime> value;
    };
    const Duration durations[] = {
        {"5", seconds(5)},   {"30s", seconds(30)},
        {"5m", minutes(5)},  {"2h", hours(2)},
        {"1d", hours(24)},   {"1.5m", seconds(90)},
        {"366d", days(366)}, {"367d", {}},
        {"8785h", {}},       {"", {}},
        {"m", {}},           {"5x", {}},
        {"-5", {}},          {"5 s", {}},
    };
    for (const Duration& d : durations) EXPECT_EQ(machine::cli::parse_duration(d.text), d.value) << d.text;
}

}  // namespace
