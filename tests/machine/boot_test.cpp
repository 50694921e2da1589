// SPDX-License-Identifier: MIT
// POST and the command interpreter, with the program replaced by a
// recording launcher so that only the machine is under test.
#include <gtest/gtest.h>

#include "pc/boot.h"
#include "pc/test_disk.h"
#include "support.h"

namespace {

using namespace std::chrono;
using testing_support::TestMachine;

// A simulated PC is booted from a floppy whose files and typed keys each test supplies, and the
// outcome is read from the recorded program starts, the screen rows and the DOS and chip clocks.
// Power-on comes first, then files and keys, then run_boots for a whole session or post for the
// self test alone. Programs do not run: a recording launcher notes their arguments and returns a
// scripted ending, which decides whether the machine boots again.
machine::TrueTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return machine::TrueTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

// The launcher it hands out captures this object by pointer, so a Recorder must outlive the boots
// that use it and must not be moved meanwhile.
struct Recorder {
    std::vector<std::vector<std::string>> calls;
    std::vector<machine::RunEnd> ends;  // what each call gives, in turn; then "exited"
    testing_support::Launcher launcher() {
        return [this](machine::Machine&, const std::vector<std::string>& args) {
            machine::ProgramRun run;
            // The number of calls so far is the index of this one, so it has to be read before the
            // push below. With two endings listed, the third call gets exited.
            run.end = calls.size() < ends.size() ? ends[calls.size()] : machine::RunEnd::exited;
            calls.push_back(args);
            return run;
        };
    }
};

machine::Profile profile(const char* name) { return *machine::find_profile(name); }

TEST(Boot, InterpreterRunsEchoRemAndTheProgramWithItsArguments) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("y2k-ready"), at(1999, 6, 1, 12, 0, 0), machine::Speed::virtual_time);
    // Two bytes are enough, because the file has to be found but is not executed.
    tm.put_file("CENTRIO.EXE", "MZ");
    // The lines cover echo before and after it is turned off, a bare newline as line end, leading
    // spaces, lower case, and the 0x1A end-of-file mark, after which nothing is read. The literal
    // is split after \x1A because the C that follows is a hex digit and would be taken into the
    // escape.
    tm.put_file("AUTOEXEC.BAT", "REM shown with its prompt\r\n@ECHO OFF\r\nECHO Hello there\nrem quiet\r\nFORMAT C:\r\n"
                                "  centrio  @ X\r\nCENTRIO\x81\r\nA:\\CENTRIO.EXE\x1A"
                                "CENTRIO never\r\n");
    Recorder rec;
    machine::Session s = testing_support::run_boots(tm.pc(), rec.launcher());
    EXPECT_EQ(s.boots, 1);
    ASSERT_EQ(rec.calls.size(), 2u);
    // The name is completed to drive, path and extension in upper case, and a lone @ after it is
    // an ordinary argument.
    EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"A:\\CENTRIO.EXE", "@", "X"}));
    EXPECT_EQ(rec.calls[1], (std::vector<std::string>{"A:\\CENTRIO.EXE"}));
    EXPECT_EQ(tm.dos_row(1).substr(0, 28), "A:\\>REM shown with its promp");
    EXPECT_EQ(tm.dos_row(2).substr(0, 11), "Hello there");
    // FORMAT is not on the floppy, so it counts as unknown rather than as something built in.
    EXPECT_EQ(tm.dos_row(3).substr(0, 24), "Bad command or file name");
    EXPECT_EQ(tm.dos_row(4).substr(0, 24), "Bad command or file name");  // CENTRIO followed by a byte is another name
}

// The floppy's other programs run as DOS finds them (NAME.COM before
// NAME.EXE), kept apart from the test's runs.
TEST(Boot, InterpreterRunsTheFloppysOtherProgramsApartFromTheTest) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("y2k-ready"), at(1999, 6, 1, 12, 0, 0), machine::Speed::virtual_time);
    tm.put_file("CENTRIO.EXE", "MZ");
    tm.put_file("TOOL.COM", "\xC3");
    tm.put_file("TOOL.EXE", "MZ");
    tm.put_file("YEARSHFT.EXE", "MZ");
    // TOOL without an extension picks the .COM file though a .EXE exists, while A:TOOL.EXE gets
    // exactly that file. TOOL.BAT and NOTHERE do not exist and give the two error rows.
    tm.put_file("AUTOEXEC.BAT",
                "@ECHO OFF\r\nyearshft before\r\nTOOL\r\nA:TOOL.EXE x\r\nCENTRIO\r\nTOOL.BAT\r\nNOTHERE\r\n");
    Recorder rec;
    machine::Session s = testing_support::run_boots(tm.pc(), rec.launcher());
    ASSERT_EQ(rec.calls.size(), 4u);
    EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"A:\\YEARSHFT.EXE", "before"}));
    EXPECT_EQ(rec.calls[1], (std::vector<std::string>{"A:\\TOOL.COM"}));
    EXPECT_EQ(rec.calls[2], (std::vector<std::string>{"A:\\TOOL.EXE", "x"}));
    EXPECT_EQ(rec.calls[3], (std::vector<std::string>{"A:\\CENTRIO.EXE"}));
    // The launcher sees all four starts, but the session counts CENTRIO in runs and the other
    // three in other_runs.
    EXPECT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.other_runs.size(), 3u);
    EXPECT_EQ(tm.dos_row(1).substr(0, 24), "Bad command or file name");
    EXPECT_EQ(tm.dos_row(2).substr(0, 24), "Bad command or file name");
}

// With no boot file DOS asks for the date and the time: a month that is
// none is refused and asked for again, a four-digit year taken, a time typed
// to its hundredths taken whole.
TEST(Boot, TheDatePromptTakesFourDigitYearsAndTheTimePromptHundredths) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("y2k-ready"), at(1999, 6, 1, 12, 0, 0), machine::Speed::virtual_time);
    // Keys are separated by commas. They spell 13-1-99, then 2/29/2000, then 22:59:00.50, each
    // followed by Enter.
    tm.type("1,3,-,1,-,9,9,enter,2,/,2,9,/,2,0,0,0,enter,2,2,:,5,9,:,0,0,.,5,0,enter");
    Recorder rec;
    testing_support::run_boots(tm.pc(), rec.launcher());
    EXPECT_EQ(tm.dos_row(2).substr(0, 30), "Current date is Tue 06-01-1999");
    EXPECT_EQ(tm.dos_row(3).substr(0, 34), "Enter new date (mm-dd-yy): 13-1-99");
    EXPECT_EQ(tm.dos_row(4).substr(0, 12), "Invalid date");
    EXPECT_EQ(tm.dos_row(5).substr(0, 36), "Enter new date (mm-dd-yy): 2/29/2000");
    EXPECT_EQ(tm.dos_row(7).substr(0, 27), "Enter new time: 22:59:00.50");
    // A single instant for both readings, so date and time cannot fall on different sides of a
    // tick.
    machine::MachineTime t = machine::now(tm.pc().clock);
    EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, t), (machine::DosDate{2000, 2, 29}));
    machine::DosTime time = machine::dos_get_time(tm.pc().dos_clock, t);
    EXPECT_EQ(time.hour * 100 + time.minute, 2259);
    EXPECT_EQ(time.second, 0);
    // A lower bound, because the clock may have moved on since Enter; the second still being 0
    // limits that to under half a second.
    EXPECT_GE(time.hundredths, 50);
}

TEST(Boot, RestartBootsAgainAndTheRunEndsWithTheBootFile) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("y2k-ready"), at(1999, 6, 1, 12, 0, 0), machine::Speed::virtual_time);
    tm.put_file("CENTRIO.EXE", "MZ");
    tm.put_file("AUTOEXEC.BAT", machine::kFreshAutoexec);
    Recorder rec;
    // Two restarts and an exit make three boots with one program start in each.
    rec.ends = {machine::RunEnd::restart, machine::RunEnd::restart, machine::RunEnd::exited};
    machine::Session s = testing_support::run_boots(tm.pc(), rec.launcher());
    EXPECT_EQ(s.boots, 3);
    EXPECT_EQ(rec.calls.size(), 3u);

    Recorder forever;
    // Far more restarts than the limit of five, so the list cannot run out and end the session
    // with exited before the limit does.
    forever.ends.assign(100, machine::RunEnd::restart);
    s = testing_support::run_boots(tm.pc(), forever.launcher(), 5);
    EXPECT_TRUE(s.boot_limit_reached);
    EXPECT_EQ(s.boots, 5);
}

TEST(Boot, MissingProgramFileIsABadCommand) {
    TestMachine tm;
    machine::power_on(tm.pc(), profile("y2k-ready"), at(1999, 6, 1, 12, 0, 0), machine::Speed::virtual_time);
    tm.put_file("AUTOEXEC.BAT", "@CENTRIO\r\n");
    Recorder rec;
    testing_support::run_boots(tm.pc(), rec.launcher());
    // The file is looked for before the launcher is called, so a missing program leaves no
    // recorded start.
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(tm.dos_row(1).substr(0, 24), "Bad command or file name");
}

// What POST makes of a chip left on 1 January 1900 (a plain chip after the
// rollover), per BIOS; and on the repairing BIOSes, each side of the repair's
// boundary: century 19 with year 79 is taken for 2079, with year 80 kept.
TEST(Boot, PostRepairsTheCenturyOrFallsBackTo1980) {
    struct Case {
        const char* machine;
        machine::TrueTime start;
        int seconds_on;  // how long the chip runs before the restart
        machine::DosDate dos;
        int chip_year;
    };
    // From 23:59:58, five seconds bring the chip to 00:00:03 on the next day, year 00 with the
    // century still 19. The rows with zero seconds put 1979 and 1980 on the chip directly, to test
    // the boundary without a rollover.
    const Case cases[] = {
        {"at-bios-fix", at(1999, 12, 31, 23, 59, 58), 5, {2000, 1, 1}, 2000},
        {"at-no-fix", at(1999, 12, 31, 23, 59, 58), 5, {1980, 1, 4}, 1900},
        {"ps2", at(1999, 12, 31, 23, 59, 58), 5, {2000, 1, 1}, 2000},
        {"at-bios-fix", at(1979, 6, 15, 12, 0, 0), 0, {2079, 6, 15}, 2079},
        {"at-bios-fix", at(1980, 6, 15, 12, 0, 0), 0, {1980, 6, 15}, 1980},
        {"ps2", at(1979, 6, 15, 12, 0, 0), 0, {2079, 6, 15}, 2079},
        {"ps2", at(1980, 6, 15, 12, 0, 0), 0, {1980, 6, 15}, 1980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.machine << " from " << c.start.time_since_epoch().count());
        TestMachine tm;
        machine::Profile p = profile(c.machine);
        machine::power_on(tm.pc(), p, c.start, machine::Speed::virtual_time);
        machine::advance(tm.pc().clock, seconds(c.seconds_on));
        testing_support::post(tm.pc());
        // Chip and DOS are read at the same instant, so their hours and seconds can be compared
        // for equality.
        machine::MachineTime t = machine::now(tm.pc().clock);
        EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, t), c.dos);
        machine::RtcDateTime chip = machine::rtc_read_datetime(tm.pc().rtc, p.bios.century_register, t);
        // Without a repair the chip itself must stay at 1900 while DOS shows 1980: the fallback
        // belongs to DOS and is not written back.
        EXPECT_EQ(chip.century * 100 + chip.year, c.chip_year);
        machine::DosTime tod = machine::dos_get_time(tm.pc().dos_clock, t);
        // The time of day comes from the chip even where its date was unusable.
        EXPECT_EQ(tod.hour, chip.hour);
        EXPECT_EQ(tod.second, chip.second);
    }
}

TEST(Boot, NoClockChipStartsDosOn4January1980) {
    TestMachine tm;
    machine::Profile p = profile("no-rtc");
    machine::power_on(tm.pc(), p, at(1999, 3, 3, 3, 3, 3), machine::Speed::virtual_time);
    // The start time of 3 March 1999 must leave no trace in DOS's date, as there is no chip to
    // carry it over.
    testing_support::post(tm.pc());
    EXPECT_EQ(machine::dos_get_date(tm.pc().dos_clock, machine::now(tm.pc().clock)), (machine::DosDate{1980, 1, 4}));
}

TEST(Profiles, SettingsOverrideOneBehaviourAndBadOnesAreNamed) {
    machine::Profile p = profile("y2k-ready");
    EXPECT_FALSE(machine::apply_setting(p, "chip=plain"));
    EXPECT_FALSE(machine::apply_setting(p, "model=0xF8"));
    EXPECT_FALSE(machine::apply_setting(p, "century-register=0x37"));
    EXPECT_FALSE(machine::apply_setting(p, "dos-leap-2000=no"));
    EXPECT_FALSE(machine::apply_setting(p, "bios-date=02/13/87"));
    EXPECT_FALSE(machine::apply_setting(p, "display=mono"));
    // Checked at once, because the next setting replaces the display again.
    EXPECT_EQ(p.video.display, machine::Display::mono);
    EXPECT_FALSE(machine::apply_setting(p, "display=cga40"));
    EXPECT_EQ(p.video.display, machine::Display::cga40);
    EXPECT_EQ(p.rtc.kind, machine::ChipKind::plain);
    EXPECT_EQ(p.bios.model, 0xF8);
    EXPECT_EQ(p.bios.century_register, 0x37);
    EXPECT_FALSE(p.dos_clock.leap_2000);
    // Built from exactly eight characters, so the comparison does not depend on a terminating zero
    // in the field.
    EXPECT_EQ(std::string(p.bios.release_date.data(), 8), "02/13/87");
    // Each entry fails for its own reason, among them a number too big for a byte (0x100), an
    // unknown key, a date not written with two digits per part, and text without an equals sign.
    for (const char* bad : {"chip=round", "model=0x100", "century-register=0x33", "post-repair=maybe", "colour=red",
                            "bios-date=1/1/99", "noequals", "display=vga", "display=colour40"}) {
        auto error = machine::apply_setting(p, bad);
        // Must be an ASSERT, as the next check dereferences the error and needs one to be there.
        ASSERT_TRUE(error) << bad;
        EXPECT_FALSE(error->empty());
    }
    // An unknown name gives an empty result and not some default profile.
    EXPECT_FALSE(machine::find_profile("pentium"));
}

}  // namespace
