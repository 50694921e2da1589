// The second part: results of the rollover, the leap-year tests, and the
// real time put back.
#include <cstdint>

#include "files/bootfile.h"
#include "files/oldtime.h"
#include "files/report.h"
#include "files/testlog.h"
#include "parts.h"
#include "paths.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "probe/cmosdate.h"
#include "realtime.h"
#include "results.h"
#include "screens/screens.h"

static CMOS_Date ReadChip(char* truecell, char* falsecell) {
    if (results.CentAt32 == 1) return GetCMOSDate(20, truecell, falsecell, 0);
    return GetCMOSDate(20, falsecell, truecell, 0);
}

static int IsLeapDay(int year, int month, int day) { return year == 2000 && month == 2 && day == 29; }

// The register the first part found the century in, as ReadChip reads it.
static uint8_t CenturyRegister() { return results.CentAt32 == 1 ? 0x32 : 0x37; }

// Row 12, from the chip as the BIOS left it at boot: this part's first set
// of the clock writes over it, so the verdict goes into the boot file's
// block before that set. A second part started again after a power cut
// shows the verdict kept there; one that finds no verdict kept but the
// leap-year test's saved time, which goes on the disk just before its set,
// cannot tell what the chip shows from what the test wrote (a POST may have
// moved the date on since): it does not test the row again, and leaves it
// out of the status.
static void ShowBIOSFix(const char* timefile) {
    char leapfile[PATH_SIZE];
    int32_t leapset;
    int notretested = 0;
    if (!results.FixKept) {
        BuildLeapfile(timefile, leapfile);
        notretested = ReadOldTime(leapfile, &leapset) == 0;
    }
    if (notretested)
        results.BIOSFix = 0;
    else if (!results.FixKept)
        results.BIOSFix = CMOS.year != 2000;
    if (notretested)
        ShowCell(ROW_BIOS_FIX, LOOK_NOT_RETESTED);
    else
        ShowCell(ROW_BIOS_FIX, results.BIOSFix ? LOOK_FAIL : results.CMOSRol ? LOOK_PASS : LOOK_NA);
    if (results.FixKept || notretested) {
        ShowResumed(notretested);
        return;
    }
    // Without it a power cut from here on would cost the verdict only, so
    // the test goes on if it cannot be kept.
    Test_Results kept = results;
    kept.FixKept = 1;
    ArmAuto(kept);
}

int RunSecondPart(const char* arg, const char* timefile, char* truecell, char* falsecell) {
    struct dos::time curtime;
    struct dos::time newtime;
    struct dos::date newdate;
    struct dos::date curdate;
    struct dos::date leapdate;
    int32_t curseqtime = 0;
    int32_t newseqtime = 0;
    int32_t carry;
    int32_t leapcarry;
    int havesaved;
    int restored;
    int how = 0;
    int firstset;
    char leapfile[PATH_SIZE];
    const char* savedfile;

    dos::printf("\n\nContinuing with 2nd part of Kalendix System Test\n");
    Screen2();
    DecodeResults(static_cast<uint8_t>(arg[0]));

    CMOS = ReadChip(truecell, falsecell);
    ShowCell(ROW_BIOS_ACCEPT, results.BIOSAccept ? LOOK_FAIL : LOOK_PASS);
    ShowCell(ROW_RTC_ROLLOVER, results.CMOSRol ? LOOK_FAIL : LOOK_PASS);
    ShowCell(ROW_BIOS_ROLLOVER, LOOK_PASS);
    ShowBIOSFix(timefile);

    ShowCell(ROW_BIOS_LEAP, LOOK_TESTING);
    ShowCell(ROW_FORCE_LEAP, LOOK_TESTING);
    ShowCell(ROW_RTC_LEAP, LOOK_TESTING);

    // The saved time of the clock's last set: the first part's, or after a
    // power cut during the leap-year test, that test's own. Reports name the
    // file the user knows.
    BuildLeapfile(timefile, leapfile);
    savedfile = SavedTimeFile(timefile, leapfile);
    havesaved = ReadOldTime(savedfile, &curseqtime) == 0;
    if (!havesaved) FileMsg(timefile);
    firstset = savedfile == leapfile ? SET_LEAP : SET_YEAR_END;

    TestMoment(&newdate, &newtime, 2000, 2, 28);
    ReadClock(&curdate, &curtime);
    // A clock that went back across the restart shows no time since the set;
    // one put right shows the real time, which becomes the saved time.
    carry = SpanSinceSet(firstset, havesaved ? &curseqtime : nullptr, curdate, curtime, &how);
    // No saved time: unless it reads at the end, the clock as it stands is
    // what goes back, undoing this part's own set.
    if (!havesaved) curseqtime = dos::time(nullptr);
    // The carried time goes on the disk before the clock changes, in a file
    // of its own: the saved time stays whole, and a power cut on either side
    // of the set finds the time that set's clock runs from. A saved time not
    // read now is left where it is, to be read again at the end.
    if (havesaved && StoreOldTime(leapfile, curseqtime + carry) != 0) {
        // The clock still runs from the last set: put it back while we can.
        how |= RestoreClock(curseqtime, firstset);
        how |= SettleChip(CenturyRegister());
        FileMsg(timefile);
        TellRestore(how, 0);
        ResetAuto();
        LogTest(timefile, dos::time(nullptr), static_cast<uint8_t>(arg[0]), STATUS_STOPPED, "stopped: cannot save the real time");
        return STATUS_STOPPED;
    }
    if (havesaved) curseqtime += carry;
    dos::settime(&newtime);
    dos::setdate(&newdate);

    dos::sleep(3);

    ShowCell(ROW_BIOS_LEAP, LOOK_BLANK);
    results.BIOSLeap = 0;
    dos::getdate(&curdate);
    leapdate = curdate;
    if (!IsLeapDay(curdate.da_year, curdate.da_mon, curdate.da_day)) results.BIOSLeap = 1;
    if (!results.BIOSLeap) {
        ShowCell(ROW_BIOS_LEAP, LOOK_PASS);
        ShowCell(ROW_FORCE_LEAP, LOOK_NA);
    } else {
        // BIOSLeap stays set: the BIOS failed the leap day, whatever the re-check shows.
        ShowCell(ROW_BIOS_LEAP, LOOK_FAIL);
        newdate.da_day = 29;
        dos::setdate(&newdate);
        dos::sleep(3);
        ShowCell(ROW_FORCE_LEAP, LOOK_BLANK);
        dos::getdate(&curdate);
        ShowCell(ROW_FORCE_LEAP, IsLeapDay(curdate.da_year, curdate.da_mon, curdate.da_day) ? LOOK_PASS : LOOK_FAIL);
    }

    results.CMOSLeap = 0;
    CMOS = ReadChip(truecell, falsecell);
    ShowCell(ROW_RTC_LEAP, LOOK_BLANK);
    if (!IsLeapDay(CMOS.year, CMOS.month, CMOS.day)) results.CMOSLeap = 1;
    ShowCell(ROW_RTC_LEAP, results.CMOSLeap ? LOOK_FAIL : LOOK_PASS);

    ResetAuto();

    // The carry kept here makes up for a saved time not read before the
    // set: read now, it still gives the real time.
    restored = havesaved;
    if (!havesaved) {
        restored = ReadOldTime(savedfile, &newseqtime) == 0;
        if (restored)
            newseqtime += carry;
        else {
            FileMsg(timefile);
            newseqtime = curseqtime;
        }
    } else if (ReadOldTime(leapfile, &newseqtime) != 0) {
        FileMsg(timefile);
        newseqtime = curseqtime;
    }
    // The time of day ran on through the forced re-check's new date, so it
    // already counts those seconds: nothing more is added for it. The date
    // set by that re-check proves nothing: only a clock that ran past
    // midnight by itself in the leap-year test's wait has a time to count.
    ReadClock(&curdate, &curtime);
    leapcarry = PastSetDay(SET_LEAP, leapdate) ? TimeSinceSet(SET_LEAP, curdate, curtime) : -1;
    if (leapcarry < 0) {
        leapcarry = 0;
        how |= RESTORE_LEAP_UNCOUNTED;
    }
    newseqtime += leapcarry;
    // The saved time is spent once set, but the restore is said only when the
    // clock, read back, holds it: a DOS that keeps its own time would not
    // take it at another try either.
    int used = restored;
    if (SetRealTime(newseqtime) != 0) restored = 0;
    how |= SettleChip(CenturyRegister());
    if (used) {
        dos::remove(leapfile);
        dos::remove(timefile);
    }
    LogTest(timefile, newseqtime, static_cast<uint8_t>(arg[0]), ExitStatus(results), restored ? "re-instated" : "not-re-instated");

    ShowSummary(results);

    dos::textbackground(0);
    dos::textcolor(7);
    dos::clrscr();
    // Without a saved time the clock only went back to where it stood: say so.
    dos::cprintf("\nYour date and time %s.\n\n\r", restored ? Reinstated : NotReinstated);
    dos::cprintf("Remove the floppy disk from the drive and press [Ctrl], [Alt] & [Delete]\n\r");
    dos::cprintf("to restart your computer.\n\r");
    TellRestore(how, 1);
    return 0;
}
