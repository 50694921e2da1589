// SPDX-License-Identifier: MIT
// The emulators as machines, through the PC's interface: DOSBox 0.74's chip,
// DOS clock and keyboard controller, and QEMU 7.2's chip with SeaBIOS 1.16's
// date services, as probe programs measured them there.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bios/post.h"
#include "bios/services.h"
#include "dos/int21.h"
#include "pc/boot.h"
#include "pc/dos_files.h"
#include "hw/bus.h"
#include "hw/costs.h"
#include "support.h"

namespace {

using namespace std::chrono;
using machine::pair;
using machine::Registers;
namespace cmos = machine::cmos;

machine::TrueTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, milliseconds ms = 0ms) {
    return machine::TrueTime{sys_days{year{y} / mo / d}} + hours{h} + minutes{mi} + seconds{s} + ms;
}
const machine::TrueTime kNov20 = at(1999, 11, 20, 10, 0, 0);  // a Saturday

// A PC of a named profile, powered on at `start`, reached through its ports and services.
class Pc {
public:
    explicit Pc(const char* name, std::vector<std::string> settings = {}, machine::TrueTime start = kNov20) {
        machine::Profile p = *machine::find_profile(name);
        for (const std::string& s : settings) EXPECT_FALSE(machine::apply_setting(p, s)) << s;
        machine::power_on(tm_.pc(), p, start, machine::Speed::virtual_time);
    }
    machine::Machine& m() { return tm_.pc(); }
    testing_support::TestMachine& tm() { return tm_; }
    void wait(machine::MachineTime t) { machine::advance(m().clock, t); }
    std::uint8_t in(std::uint8_t reg) {
        machine::io_out(m(), machine::kCmosIndexPort, reg);
        return machine::io_in(m(), machine::kCmosDataPort);
    }
    // The data read itself at machine time `when`.
    std::uint8_t in_at(std::uint8_t reg, machine::MachineTime when) {
        wait(when - machine::now(m().clock) - 2 * machine::kPortAccessCost);
        return in(reg);
    }
    void out(std::uint8_t reg, std::uint8_t value) {
        machine::io_out(m(), machine::kCmosIndexPort, reg);
        machine::io_out(m(), machine::kCmosDataPort, value);
    }
    // The date and time registers from seconds to the century at 0x32, as hex.
    std::string clock_bytes() {
        std::ostringstream s;
        s << std::hex;
        for (std::uint8_t reg : {cmos::kCenturyAt, cmos::kYear, cmos::kMonth, cmos::kDayOfMonth, cmos::kDayOfWeek,
                                 cmos::kHours, cmos::kMinutes, cmos::kSeconds})
            s << (reg == cmos::kCenturyAt ? "" : " ") << int{in(reg)};
        return s.str();
    }
    // Writes the date and time with SET held, as a BIOS does, day of week 1.
    void set_held(std::uint8_t century, std::uint8_t yy, std::uint8_t month, std::uint8_t day, std::uint8_t hh,
                  std::uint8_t mm, std::uint8_t ss) {
        out(cmos::kStatusB, cmos::kHour24 | cmos::kSet);
        for (auto [reg, value] : {std::pair{cmos::kCenturyAt, century},
                                  {cmos::kYear, yy},
                                  {cmos::kMonth, month},
                                  {cmos::kDayOfMonth, day},
                                  {cmos::kDayOfWeek, std::uint8_t{1}},
                                  {cmos::kHours, hh},
                                  {cmos::kMinutes, mm},
                                  {cmos::kSeconds, ss}})
            out(reg, value);
        out(cmos::kStatusB, cmos::kHour24);
    }
    Registers int1a(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Registers r;
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        machine::bios_int1a(m(), r);
        return r;
    }
    Registers int21(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Registers r;
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        machine::dos_int21(m(), r);
        return r;
    }

private:
    testing_support::TestMachine tm_;
};

TEST(Dosbox, ChipShowsTheHostsTimeAndIgnoresEveryWriteToIt) {
    Pc pc("dosbox", {}, at(1999, 12, 31, 23, 59, 58, 500ms));
    EXPECT_EQ(pc.clock_bytes(), "19 99 12 31 6 23 59 58");
    pc.out(cmos::kStatusB, cmos::kHour24 | cmos::kSet);
    EXPECT_EQ(pc.in(cmos::kStatusB), cmos::kHour24);  // SET does not stay
    for (std::uint8_t reg : {cmos::kCenturyAt, cmos::kYear, cmos::kMonth, cmos::kDayOfMonth, cmos::kDayOfWeek,
                             cmos::kHours, cmos::kMinutes, cmos::kSeconds})
        pc.out(reg, 0x01);
    EXPECT_EQ(pc.clock_bytes(), "19 99 12 31 6 23 59 58");
    // The date service writes through the same chip, and succeeds.
    EXPECT_FALSE(pc.int1a(0x0500, 0x2000, 0x0101).carry);
    EXPECT_FALSE(pc.int1a(0x0300, 0x1200, 0x0000).carry);
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x1999);

    pc.wait(2s);  // the host's clock crosses into 2000, century and all
    EXPECT_EQ(pc.clock_bytes(), "20 0 1 1 7 0 0 0");
    pc.out(cmos::kStatusB, cmos::kHour24 | cmos::kDm);
    EXPECT_EQ(pc.in(cmos::kCenturyAt), 20);  // binary mode, which the clock registers honour
    EXPECT_EQ(pc.in(cmos::kDayOfWeek), 7);
}

// Written to each register, then read back, as the probe program did in DOSBox.
TEST(Dosbox, ChipRamAndStatusBytesKeepWhatTheProbeSaw) {
    struct Case {
        std::uint8_t reg, written, read;
    };
    const Case cases[] = {
        {0x37, 0xA5, 0x25}, {0x37, 0x20, 0x20}, {0x0E, 0x81, 0x01}, {0x3F, 0xFE, 0x7E}, {0x0F, 0x8A, 0x0A},
        {0x01, 0x99, 0x99}, {0x03, 0xFE, 0xFE},  // the alarms keep all 8 bits
        {0x0B, 0x82, 0x02}, {0x0D, 0xFF, 0x80}, {0x0D, 0x7F, 0x00}, {0x0D, 0x00, 0x00}, {0x0C, 0xFF, 0x00},
    };
    Pc pc("dosbox");
    for (const Case& c : cases) {
        pc.out(c.reg, c.written);
        EXPECT_EQ(pc.in(c.reg), c.read) << std::hex << int{c.reg} << " <- " << int{c.written};
    }
    // The index keeps 6 bits; bit 7 of port 70h is the NMI mask.
    pc.out(0x37, 0x20);
    EXPECT_EQ(pc.in(0x77), 0x20);
    EXPECT_EQ(pc.in(0xB7), 0x20);
    EXPECT_EQ(pc.in(0x40), pc.in(cmos::kSeconds));
    EXPECT_EQ(pc.in(cmos::kCenturyPs2), 0x20);  // not a century: plain RAM
    EXPECT_EQ(pc.in(cmos::kCenturyAt), 0x19);
}

// UIP rises by the emulator's millisecond ticks, whatever the second.
TEST(Dosbox, UipReadsSetOnlyInTheFirst2UsOfEachMillisecond) {
    Pc pc("dosbox");
    pc.out(cmos::kStatusA, 0x26);
    for (auto [when, uip] : {std::pair{1000us, true},
                             {1001us, true},
                             {1002us, false},
                             {1999us, false},
                             {500000us, true},
                             {500700us, false},
                             {999001us, true}}) {
        std::uint8_t a = pc.in_at(cmos::kStatusA, when);
        EXPECT_EQ((a & cmos::kUip) != 0, uip) << when.count();
        EXPECT_EQ(a & 0x7F, 0x26);
    }
}

// INT 21h 2Bh with the dates the probe program set in DOSBox, in turn; DOS's
// day of week comes back with 2Ah (30 February 2000 is a Wednesday, 1 March).
TEST(Dosbox, DosTakesAnyDayUpTo31AndEveryYearFrom1980) {
    struct Case {
        std::uint16_t year;
        std::uint8_t month, day;
        bool taken;
        std::uint8_t weekday;
    };
    const Case cases[] = {
        {2000, 2, 30, true, 3},   {1999, 2, 29, true, 1}, {2100, 1, 1, true, 5},   {2099, 12, 31, true, 4},
        {1979, 12, 31, false, 4}, {1980, 1, 1, true, 2},  {2000, 2, 41, false, 2}, {2000, 4, 49, false, 2},
        {2001, 0, 0, false, 2},   {2000, 2, 29, true, 2}, {2000, 13, 1, false, 2},
    };
    Pc pc("dosbox");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << int{c.month} << "-" << int{c.day});
        Registers set = pc.int21(0x2B00, c.year, pair(c.month, c.day));
        EXPECT_EQ(set.al(), c.taken ? 0x00 : 0xFF);
        Registers get = pc.int21(0x2A00);
        EXPECT_EQ(get.al(), c.weekday);
        if (c.taken) {
            EXPECT_EQ(get.cx, c.year);
            EXPECT_EQ(get.dx, pair(c.month, c.day));
        }
    }
    // A real DOS refuses what does not exist.
    Pc ready("y2k-ready");
    EXPECT_EQ(ready.int21(0x2B00, 2000, 0x021E).al(), 0xFF);
    EXPECT_EQ(ready.int21(0x2B00, 2100, 0x0101).al(), 0xFF);
}

TEST(Dosbox, DosAnswersASetTimeWithSuccessAndKeepsItsOwn) {
    Pc pc("dosbox");
    testing_support::post(pc.m());  // DOS starts from the chip: 10:00:06 after the boot
    Registers set = pc.int21(0x2D00, pair(23, 59), pair(59, 90));
    EXPECT_EQ(set.al(), 0x00);
    Registers time = pc.int21(0x2C00);
    EXPECT_EQ(time.cx, pair(10, 0));
    EXPECT_EQ(time.dh(), 6);
    EXPECT_EQ(pc.int21(0x2D00, pair(25, 0), 0).al(), 0xFF);  // still checked
    EXPECT_EQ(pc.in(cmos::kHours), 0x10);

    Pc set_times("dosbox", {"dos-sets-time=yes"});
    testing_support::post(set_times.m());
    EXPECT_EQ(set_times.int21(0x2D00, pair(23, 59), pair(59, 90)).al(), 0x00);
    EXPECT_EQ(set_times.int21(0x2C00).cx, pair(23, 59));
}

TEST(Dosbox, DosDateStaysAtMidnightWhileTheTimeReadsOnPast24) {
    for (bool rolls : {false, true}) {
        SCOPED_TRACE(rolls ? "dos-midnight=yes" : "dos-midnight=no");
        Pc pc("dosbox", {rolls ? "dos-midnight=yes" : "dos-midnight=no"}, at(1999, 12, 31, 23, 59, 44));
        testing_support::post(pc.m());  // 23:59:50
        pc.wait(15500ms);
        Registers date = pc.int21(0x2A00);
        Registers time = pc.int21(0x2C00);
        EXPECT_EQ(date.cx, rolls ? 2000 : 1999);
        EXPECT_EQ(date.dx, rolls ? 0x0101 : 0x0C1F);
        EXPECT_EQ(time.ch(), rolls ? 0 : 24);
        EXPECT_EQ(time.cl(), 0);
        EXPECT_EQ(time.dh(), 5);
        EXPECT_EQ(pc.clock_bytes(), "20 0 1 1 7 0 0 5");  // the chip, the host's clock, did roll
    }
}

TEST(Dosbox, KeyboardControllerResetDoesNothingAndResetComStillRestarts) {
    for (auto [machine_name, setting, controller_restarts] : {std::tuple{"dosbox", "kbc-reset=no", false},
                                                              {"dosbox", "kbc-reset=yes", true},
                                                              {"y2k-ready", "kbc-reset=yes", true}}) {
        SCOPED_TRACE(::testing::Message() << machine_name << " " << setting);
        Pc pc(machine_name, {setting});
        EXPECT_EQ(machine::io_in(pc.m(), machine::kKeyboardControllerPort) & 0x02, 0);
        machine::io_out(pc.m(), machine::kKeyboardControllerPort, machine::kPulseResetCommand);
        EXPECT_EQ(pc.m().halt, controller_restarts ? machine::Halt::restart : machine::Halt::none);

        pc.m().halt = machine::Halt::none;
        // The floppy's real RESET.COM, run by its bytes: where the controller
        // ignores FEh, its jump to FFFF:0000 restarts the PC, but only after
        // the controller has had tens of milliseconds to act (a BIOS tick
        // count that stands still, as here, only bounds that wait).
        const auto reset = machine::reset_com_file();
        pc.tm().put_file("RESET.COM", std::string(reset.begin(), reset.end()));
        machine::LinkedProgramLoader loader(nullptr, {});
        machine::MachineTime before = machine::now(pc.m().clock);
        machine::ProgramRun run = loader.run(pc.m(), {"A:\\RESET.COM"});
        auto took = machine::now(pc.m().clock) - before;
        EXPECT_EQ(run.end, machine::RunEnd::restart);
        EXPECT_EQ(pc.m().halt, machine::Halt::restart);
        if (controller_restarts) {
            EXPECT_LT(took, 5ms);
        } else {
            EXPECT_GE(took, 50ms);
            EXPECT_LT(took, 1s);
        }
    }
}

TEST(QemuSeabios, Register37IsTheCenturyUnderASecondAddress) {
    Pc pc("qemu-seabios");
    pc.out(cmos::kCenturyPs2, 0x21);
    EXPECT_EQ(pc.in(cmos::kCenturyAt), 0x21);
    pc.out(cmos::kCenturyAt, 0x19);
    EXPECT_EQ(pc.in(cmos::kCenturyPs2), 0x19);
    pc.set_held(0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59);
    pc.wait(1s);
    EXPECT_EQ(pc.in(cmos::kCenturyPs2), 0x20);

    Pc apart("qemu-seabios", {"century-alias=no"});
    apart.out(cmos::kCenturyPs2, 0x21);
    EXPECT_EQ(apart.in(cmos::kCenturyAt), 0x19);
    EXPECT_EQ(apart.in(cmos::kCenturyPs2), 0x21);
}

// The last second of a day written with SET held; one second after SET is
// released the chip shows the next day, its weekday from the date.
TEST(QemuSeabios, ChipCountsByTheWholeCalendar) {
    struct Case {
        const char* calendar;
        std::uint8_t century, yy, month, day;
        const char* next;  // century, year, month, day, weekday, time
    };
    const Case cases[] = {
        {"chip-calendar=full", 0x19, 0x00, 0x02, 0x28, "19 0 3 1 5 0 0 0"},
        {"chip-calendar=full", 0x20, 0x00, 0x02, 0x28, "20 0 2 29 3 0 0 0"},
        {"chip-calendar=full", 0x21, 0x00, 0x02, 0x28, "21 0 3 1 2 0 0 0"},
        {"chip-calendar=full", 0x20, 0x04, 0x02, 0x28, "20 4 2 29 1 0 0 0"},
        {"chip-calendar=full", 0x19, 0x99, 0x12, 0x31, "20 0 1 1 7 0 0 0"},
        // The same chip counting register by register: the year alone decides, the weekday counts on.
        {"chip-calendar=counted", 0x19, 0x00, 0x02, 0x28, "19 0 2 29 2 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.calendar << " " << std::hex << int{c.century} << int{c.yy} << "-"
                                          << int{c.month} << "-" << int{c.day});
        Pc pc("qemu-seabios", {c.calendar});
        pc.set_held(c.century, c.yy, c.month, c.day, 0x23, 0x59, 0x59);
        pc.wait(1s);
        EXPECT_EQ(pc.clock_bytes(), c.next);
    }
}

TEST(QemuSeabios, WrittenDateIsTakenAsTheDayItNamesOnceSetIsReleased) {
    Pc pc("qemu-seabios");
    pc.out(cmos::kStatusB, cmos::kHour24 | cmos::kSet);
    pc.out(cmos::kCenturyAt, 0x19);
    pc.out(cmos::kYear, 0x00);
    pc.out(cmos::kMonth, 0x02);
    pc.out(cmos::kDayOfMonth, 0x29);
    pc.out(cmos::kDayOfWeek, 0x01);
    EXPECT_EQ(pc.in(cmos::kDayOfMonth), 0x29);  // held: as written
    pc.out(cmos::kStatusB, cmos::kHour24);
    EXPECT_EQ(pc.clock_bytes(), "19 0 3 1 5 10 0 0");
    // Written while running, a date is taken at once.
    pc.out(cmos::kDayOfMonth, 0x31);
    pc.out(cmos::kMonth, 0x04);
    EXPECT_EQ(pc.clock_bytes(), "19 0 5 1 3 10 0 0");
}

TEST(QemuSeabios, BiosReportsTheCenturyItCopiedAtBootAndSetsOnlyThatCopy) {
    Pc pc("qemu-seabios", {}, at(1999, 6, 15, 10, 20, 30));
    testing_support::post(pc.m());
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x1999);

    pc.set_held(0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59);  // a live rollover
    pc.wait(2s);
    EXPECT_EQ(pc.in(cmos::kCenturyAt), 0x20);
    Registers date = pc.int1a(0x0400);
    EXPECT_EQ(date.cx, 0x1900);
    EXPECT_EQ(date.dx, 0x0101);
    testing_support::post(pc.m());
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x2000);
    EXPECT_EQ(machine::dos_get_date(pc.m().dos_clock, machine::now(pc.m().clock)), (machine::DosDate{2000, 1, 1}));

    // DOS puts 1999 back through the BIOS: the chip keeps century 20.
    EXPECT_FALSE(pc.int1a(0x0500, 0x1999, 0x0615).carry);
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x1999);
    EXPECT_EQ(pc.in(cmos::kCenturyAt), 0x20);
    EXPECT_EQ(pc.in(cmos::kYear), 0x99);
    EXPECT_EQ(pc.in(cmos::kDayOfWeek), 0x02);  // 15 June 2099, a Monday
    testing_support::post(pc.m());
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x2099);
    EXPECT_EQ(machine::dos_get_date(pc.m().dos_clock, machine::now(pc.m().clock)), (machine::DosDate{2099, 6, 15}));

    Pc in_chip("qemu-seabios", {"bios-century=chip"}, at(1999, 6, 15, 10, 20, 30));
    in_chip.set_held(0x20, 0x00, 0x01, 0x01, 0x10, 0x00, 0x00);
    EXPECT_EQ(in_chip.int1a(0x0400).cx, 0x2000);
    in_chip.int1a(0x0500, 0x1999, 0x0615);
    EXPECT_EQ(in_chip.in(cmos::kCenturyAt), 0x19);
}

// Every key the description shows is one --set takes back: a profile made
// from another by its description alone describes itself the same.
TEST(Profiles, EmulatorProfilesAreTheirDescriptionsAsSettings) {
    for (const char* name : {"dosbox", "qemu-seabios"}) {
        machine::Profile p = *machine::find_profile(name);
        machine::Profile rebuilt = *machine::find_profile("at-no-fix");
        std::istringstream words(machine::describe(p));
        std::string word;
        while (words >> word) EXPECT_FALSE(machine::apply_setting(rebuilt, word)) << word;
        EXPECT_EQ(machine::describe(rebuilt), machine::describe(p)) << name;
    }
    machine::Profile p = *machine::find_profile("y2k-ready");
    for (const char* bad : {"chip=host", "chip-calendar=yes", "century-alias=37", "bios-century=ram", "kbc-reset=off",
                            "dos-sets-time=1", "dos-midnight=", "dos-date-check=strict"})
        EXPECT_TRUE(machine::apply_setting(p, bad)) << bad;
}

}  // namespace

namespace {

// Bochs 2.7 (probe: tests/dos/rtcprobe.S): a time written reads back as
// written until the chip's next update and an hour earlier from then on,
// whether SET held it or not; with the key off the same chip keeps it.
TEST(Bochs, WrittenTimeReadsAnHourEarlyFromTheNextUpdate) {
    struct Case {
        const char* setting;
        const char* after_update;
    } cases[] = {{"chip-hour-early=yes", "19 99 12 31 6 23 0 1"}, {"chip-hour-early=no", "20 0 1 1 7 0 0 1"}};
    for (const Case& c : cases) {
        Pc pc("bochs", {c.setting});
        pc.set_held(0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59);
        EXPECT_EQ(pc.clock_bytes(), "19 99 12 31 6 23 59 59") << c.setting;
        pc.wait(2s);
        EXPECT_EQ(pc.clock_bytes(), c.after_update) << c.setting;
    }
    // Written while running: the hours alone.
    Pc pc("bochs");
    pc.wait(500ms);
    pc.out(cmos::kHours, 0x13);
    EXPECT_EQ(pc.in(cmos::kHours), 0x13);
    pc.wait(1s);
    EXPECT_EQ(pc.in(cmos::kHours), 0x12);
}

// POST's length is the machine's, as measured on each emulator under
// scripts/boot.sh: DOS reads the chip 6.30 s after power-on on QEMU with
// SeaBIOS, 3.87 s on Bochs; --set post-time overrides it, to the hundredth.
TEST(Profiles, PostTakesTheMachinesOwnTime) {
    struct Case {
        const char* machine;
        std::vector<std::string> settings;
        std::uint8_t chip_seconds;  // BCD, from 10:00:00 at power-on
    } cases[] = {{"qemu-seabios", {}, 0x06},
                 {"bochs", {}, 0x03},
                 {"bochs", {"post-time=0"}, 0x00},
                 {"y2k-ready", {"post-time=45"}, 0x45},
                 {"y2k-ready", {"post-time=9.99"}, 0x09},
                 {"y2k-ready", {"post-time=10.0"}, 0x10},
                 {"y2k-ready", {"post-time=59.5"}, 0x59}};
    for (const Case& c : cases) {
        Pc pc(c.machine, c.settings);
        testing_support::post(pc.m());
        EXPECT_EQ(pc.in(cmos::kSeconds), c.chip_seconds) << c.machine;
        EXPECT_EQ(pc.in(cmos::kMinutes), 0x00) << c.machine;
    }
    machine::Profile p = *machine::find_profile("bochs");
    for (const char* bad : {"post-time=61",
                            "post-time=60.01",
                            "post-time=-1",
                            "post-time=3s",
                            "post-time=",
                            "post-time=6.",
                            "post-time=6.123",
                            "post-time=.5",
                            "post-time=100",
                            "load-time=61",
                            "file-op-ms=1001",
                            "load-ms-per-kib=x",
                            "restart-post-time=60.01",
                            "restart-post-time=sam",
                            "instruction-ns=0",
                            "instruction-ns=100001",
                            "video-call-us=10001",
                            "video-call-us=-1",
                            "sector-us=100001",
                            "sector-us=-1",
                            "screen-copy-ms=1001",
                            "chip-update-after-write-ms=1001"})
        EXPECT_TRUE(machine::apply_setting(p, bad)) << bad;
    for (const char* good : {"restart-post-time=60", "restart-post-time=same", "instruction-ns=1",
                             "instruction-ns=100000", "video-call-us=10000", "video-call-us=0", "sector-us=100000",
                             "sector-us=0", "screen-copy-ms=1000", "chip-update-after-write-ms=1000"})
        EXPECT_FALSE(machine::apply_setting(p, good)) << good;
    ASSERT_FALSE(machine::apply_setting(p, "restart-post-time=9.5"));
    ASSERT_FALSE(machine::apply_setting(p, "restart-post-time=same"));
    EXPECT_FALSE(p.bios.restart_post_time.has_value()) << "same is post-time's";
}

// Bochs's chip updates 0.45 s after a time is written, with SET held or not
// (the end clocks of runs on Bochs, whatever the key waits, fit this and no
// whole-second boundary); QEMU's keeps its boundaries.
TEST(Bochs, AWrittenTimeUpdatesNearlyHalfASecondLater) {
    using namespace std::chrono_literals;
    struct Case {
        const char* machine;
        bool with_set;
        machine::MachineTime read_at;
        std::uint8_t seconds;  // BCD, written 0x10 at 0.600 s
    } cases[] = {
        {"bochs", true, 1049ms, 0x10},       {"bochs", true, 1051ms, 0x11},        {"bochs", false, 1049ms, 0x10},
        {"bochs", false, 1051ms, 0x11},      {"bochs", true, 2049ms, 0x11},        {"bochs", true, 2051ms, 0x12},
        {"qemu-seabios", true, 999ms, 0x10}, {"qemu-seabios", true, 1001ms, 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + (c.with_set ? " with SET" : " without SET") + " at " +
                     std::to_string(c.read_at.count()) + " us");
        Pc pc(c.machine);
        pc.wait(600ms - machine::now(pc.m().clock));
        if (c.with_set) pc.out(cmos::kStatusB, 0x82);
        pc.out(cmos::kSeconds, 0x10);
        if (c.with_set) pc.out(cmos::kStatusB, 0x02);
        EXPECT_EQ(pc.in_at(cmos::kSeconds, c.read_at), c.seconds);
    }
}

// Its BIOS keeps the century in the chip: INT 1Ah 04h reads it there.
TEST(Bochs, BiosReadsTheCenturyFromTheChip) {
    Pc pc("bochs", {}, at(1999, 6, 15, 10, 20, 30));
    testing_support::post(pc.m());
    pc.out(cmos::kCenturyAt, 0x20);
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x2099);
}

}  // namespace

namespace {

// v86's chip as RTCPROBE saw it: the time, the date, 0x32 and 0x37 all
// ignore writes, SET held or not, and 0x37 reads the century the date gives.
TEST(V86, ChipIgnoresEveryWriteAndShowsTheCenturyAt37Too) {
    Pc pc("v86", {}, at(1999, 12, 31, 23, 59, 58, 500ms));
    pc.out(0x37, 0x20);
    EXPECT_EQ(pc.in(0x37), 0x19);
    pc.set_held(0x20, 0x00, 0x02, 0x28, 0x23, 0x59, 0x59);
    EXPECT_EQ(pc.clock_bytes(), "19 99 12 31 6 23 59 58");
    pc.wait(2s);  // the host's clock crosses into 2000: both century bytes follow
    EXPECT_EQ(pc.clock_bytes(), "20 0 1 1 7 0 0 0");
    EXPECT_EQ(pc.in(0x37), 0x20);
    // SeaBIOS reports the century it copied at boot; its date service changes nothing.
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x1900);
    pc.int1a(0x0500, 0x2101, 0x0101);
    EXPECT_EQ(pc.clock_bytes(), "20 0 1 1 7 0 0 0");
}

// DOSBox-X's chip as RTCPROBE saw it under its own DOS: a write to 0x37
// sets 0x32; 1999 rolls into 2000 with its century; 28 February 2000 rolls
// to 1 March; the BIOS reads and writes the century in the chip.
TEST(DosboxX, ChipRollsTheCenturyAliases37AndHasNo29February) {
    Pc pc("dosbox-x");
    pc.out(0x37, 0x20);
    EXPECT_EQ(pc.in(cmos::kCenturyAt), 0x20);
    pc.set_held(0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59);
    pc.wait(2s);
    EXPECT_EQ(pc.clock_bytes().substr(0, 8), "20 0 1 1");
    pc.set_held(0x20, 0x00, 0x02, 0x28, 0x23, 0x59, 0x59);
    pc.wait(2s);
    EXPECT_EQ(pc.clock_bytes().substr(0, 8), "20 0 3 1");
    pc.out(cmos::kCenturyAt, 0x20);
    pc.out(cmos::kYear, 0x99);
    EXPECT_EQ(pc.int1a(0x0400).cx, 0x2099);
    pc.int1a(0x0500, 0x2101, 0x0101);
    EXPECT_EQ(pc.in(0x37), 0x21);
}

}  // namespace
