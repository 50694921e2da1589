// SPDX-License-Identifier: MIT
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
#include "probe/cmosclock.h"
#include "probe/cmosdate.h"
#include "realtime.h"
#include "results.h"
#include "screens/screens.h"

static int IsLeapDay(int year, int month, int day) { return year == 2000 && month == 2 && day == 29; }

// The saved time of the clock's last set and what the leap-year test's set
// adds to it: read before that set, and again for the restore.
struct Saved_Time {
    char leapfile[PATH_SIZE];
    const char* savedfile;
    int havesaved;
    int firstset;
    int32_t seqtime;
    int32_t carry;
};

// The saved time of the clock's last set: the first part's, or after a
// power cut during the leap-year test, that test's own. Reports name the
// file the user knows.
static void ReadSavedTime(const char* timefile, Saved_Time* saved) {
    BuildLeapfile(timefile, saved->leapfile);
    saved->savedfile = SavedTimeFile(timefile, saved->leapfile);
    saved->seqtime = 0;
    saved->havesaved = ReadOldTime(saved->savedfile, &saved->seqtime) == 0;
    if (!saved->havesaved) FileMsg(timefile);
    saved->firstset = saved->savedfile == saved->leapfile ? SET_LEAP : SET_YEAR_END;
}

// Sets the clock to the leap-year test's moment, the carried time on the
// disk first; 0, or STATUS_STOPPED when it cannot be kept.
static int SetLeapMoment(const char* arg, const char* timefile, Saved_Time* saved, int* how) {
    struct dos::time curtime;
    struct dos::time newtime;
    struct dos::date newdate;
    struct dos::date curdate;

    TestMoment(&newdate, &newtime, 2000, 2, 28);
    ReadClock(&curdate, &curtime);
    // A clock that went back across the restart shows no time since the set;
    // one put right shows the real time, which becomes the saved time.
    saved->carry = SpanSinceSet(saved->firstset, saved->havesaved ? &saved->seqtime : nullptr, curdate, curtime, how);
    // Resumed after the leap-year test's set, only 29 February tells the
    // days: a chip without that day shows 1 March a moment later.
    if (saved->firstset == SET_LEAP && curdate.da_mon > 2) *how |= RESTORE_DAYS_UNKNOWN;
    // No saved time: unless it reads at the end, the clock as it stands is
    // what goes back, undoing this part's own set.
    if (!saved->havesaved) saved->seqtime = dos::time(nullptr);
    // The carried time goes on the disk before the clock changes, in a file
    // of its own: the saved time stays whole, and a power cut on either side
    // of the set finds the time that set's clock runs from. A saved time not
    // read now is left where it is, to be read again at the end.
    if (saved->havesaved && StoreOldTime(saved->leapfile, saved->seqtime + saved->carry) != 0) {
        // The clock still runs from the last set: put it back while we can.
        *how |= RestoreClock(saved->seqtime, saved->firstset);
        *how |= SettleChip(CenturyRegister(results.CentAt32));
        FileMsg(timefile);
        TellRestore(*how, 0);
        ResetAuto();
        LogTest(timefile, dos::time(nullptr), static_cast<uint8_t>(arg[0]), STATUS_STOPPED,
                "stopped: cannot save the real time");
        return STATUS_STOPPED;
    }
    if (saved->havesaved) saved->seqtime += saved->carry;
    dos::settime(&newtime);
    dos::setdate(&newdate);
    return 0;
}

// The BIOS leap-year test, and when it fails, the date forced to 29
// February and read again. The date the test read goes in *leapdate.
static void TestBIOSLeap(struct dos::date* leapdate) {
    struct dos::date curdate;
    struct dos::date newdate;
    struct dos::time newtime;

    ShowCell(ROW_BIOS_LEAP, LOOK_BLANK);
    results.BIOSLeap = 0;
    dos::getdate(&curdate);
    *leapdate = curdate;
    if (!IsLeapDay(curdate.da_year, curdate.da_mon, curdate.da_day)) results.BIOSLeap = 1;
    if (!results.BIOSLeap) {
        ShowCell(ROW_BIOS_LEAP, LOOK_PASS);
        ShowCell(ROW_FORCE_LEAP, LOOK_NA);
    } else {
        // BIOSLeap stays set: the BIOS failed the leap day, whatever the re-check shows.
        ShowCell(ROW_BIOS_LEAP, LOOK_FAIL);
        TestMoment(&newdate, &newtime, 2000, 2, 29);
        dos::setdate(&newdate);
        dos::sleep(3);
        ShowCell(ROW_FORCE_LEAP, LOOK_BLANK);
        dos::getdate(&curdate);
        ShowCell(ROW_FORCE_LEAP, IsLeapDay(curdate.da_year, curdate.da_mon, curdate.da_day) ? LOOK_PASS : LOOK_FAIL);
    }
}

static void TestChipLeap(char* truecell, char* falsecell) {
    results.CMOSLeap = 0;
    CMOS = ReadChipDate(results.CentAt32, truecell, falsecell);
    ShowCell(ROW_RTC_LEAP, LOOK_BLANK);
    if (!IsLeapDay(CMOS.year, CMOS.month, CMOS.day)) results.CMOSLeap = 1;
    ShowCell(ROW_RTC_LEAP, results.CMOSLeap ? LOOK_FAIL : LOOK_PASS);
}

// Puts the real time back: the saved time, the carry and the time since
// the leap-year test's set. Gives 1 when the clock, read back, holds it;
// the time set goes in *newseqtime.
static int RestoreRealTime(const char* timefile, Saved_Time* saved, struct dos::date leapdate, int32_t* newseqtime,
                           int* how) {
    struct dos::time curtime;
    struct dos::date curdate;
    int32_t leapcarry;
    int restored;

    // The carry kept here makes up for a saved time not read before the
    // set: read now, it still gives the real time.
    restored = saved->havesaved;
    if (!saved->havesaved) {
        restored = ReadOldTime(saved->savedfile, newseqtime) == 0;
        if (restored)
            *newseqtime += saved->carry;
        else {
            FileMsg(timefile);
            *newseqtime = saved->seqtime;
        }
    } else if (ReadOldTime(saved->leapfile, newseqtime) != 0) {
        FileMsg(timefile);
        *newseqtime = saved->seqtime;
    }
    // The time of day ran on through the forced re-check's new date, so it
    // already counts those seconds: nothing more is added for it. The date
    // set by that re-check proves nothing: only a clock that ran past
    // midnight by itself in the leap-year test's wait has a time to count.
    ReadClock(&curdate, &curtime);
    leapcarry = PastSetDay(SET_LEAP, leapdate) ? TimeSinceSet(SET_LEAP, curdate, curtime) : -1;
    if (leapcarry < 0) {
        leapcarry = 0;
        *how |= RESTORE_LEAP_UNCOUNTED;
    }
    *newseqtime += leapcarry;
    // The saved time is spent once set, but the restore is said only when the
    // clock, read back, holds it: a DOS that keeps its own time would not
    // take it at another try either.
    int used = restored;
    // Nor is a date that may be whole days behind.
    if (SetRealTime(*newseqtime) != 0 || (*how & RESTORE_DAYS_UNKNOWN)) restored = 0;
    *how |= SettleChip(CenturyRegister(results.CentAt32));
    if (used) {
        dos::remove(saved->leapfile);
        dos::remove(timefile);
    }
    return restored;
}

// The closing screen: what became of the real time, and how to go on.
static void ShowAdvice(int restored, int how) {
    dos::textbackground(0);
    dos::textcolor(7);
    dos::clrscr();
    // Without a saved time the clock only went back to where it stood: say so.
    dos::cprintf("\nYour date and time %s.\n\n\r", restored ? Reinstated : NotReinstated);
    dos::cprintf("Remove the floppy disk from the drive and press [Ctrl], [Alt] & [Delete]\n\r"
                 "to restart your computer.\n\r");
    TellRestore(how, 1);
}

// Why row 12 is not judged from the chip as this boot found it (a RESUMED_
// reason), or -1 when it is. A chip that never took the test's date (one
// that ignores writes) shows the PC's own time throughout and is judged as
// it is. *putright: the clock was put right while the test stood.
static int WhyNotJudged(const char* timefile, const Saved_Time* saved, int* putright) {
    CMOS_Clock before = {};
    struct dos::date today;
    int32_t leapset;
    dos::getdate(&today);
    int read = ChipReading(timefile, &before, 0) == 0;
    struct dos::date was = {static_cast<int16_t>(before.century * 100 + before.year), before.day, before.month};
    int tookdate = !read || !IsRealDate(was);
    *putright = tookdate && saved->havesaved && IsRealTime(saved->seqtime, today);
    // The leap-year test's saved time goes on the disk just before its set:
    // the chip may show what the test wrote (a POST may have moved it on since).
    if (ReadOldTime(saved->leapfile, &leapset) == 0) return RESUMED_OWN_DATE;
    if (*putright) return RESUMED_PUT_RIGHT;
    if (tookdate && read && ChipRanIntoAnotherYear(before, GetCMOSClock(CenturyRegister(results.CentAt32))))
        return RESUMED_RAN_ON;
    return -1;
}

// Row 12, from the chip as the BIOS left it at boot: this part's first set
// of the clock writes over it, so the verdict goes into the boot file's
// block before that set. A second part started again after a power cut
// shows the verdict kept there; without one, a chip that may not show what
// the BIOS did is not tested again, and the row is left out of the status.
static void ShowBIOSFix(int why) {
    if (results.FixKept)
        why = RESUMED_KEPT;
    else if (why >= 0)
        results.BIOSFix = 0;
    else
        results.BIOSFix = CMOS.year != 2000;
    ShowCell(ROW_BIOS_FIX, why > RESUMED_KEPT ? LOOK_NOT_RETESTED
                           : results.BIOSFix  ? LOOK_FAIL
                           : results.CMOSRol  ? LOOK_PASS
                                              : LOOK_NA);
    if (why >= 0) {
        ShowResumed(why);
        return;
    }
    // Without it a power cut from here on would cost the verdict only, so
    // the test goes on if it cannot be kept.
    Test_Results kept = results;
    kept.FixKept = 1;
    ArmAuto(kept);
}

int RunSecondPart(const char* arg, const char* timefile, char* truecell, char* falsecell) {
    Saved_Time saved;
    struct dos::date leapdate;
    int32_t newseqtime = 0;
    int restored;
    int how = 0;
    int putright;

    dos::printf("\n\nContinuing with 2nd part of Kalendix System Test\n");
    Screen2();
    DecodeResults(static_cast<uint8_t>(arg[0]));

    CMOS = ReadChipDate(results.CentAt32, truecell, falsecell);
    ShowCell(ROW_BIOS_ACCEPT, results.BIOSAccept ? LOOK_FAIL : LOOK_PASS);
    ShowCell(ROW_RTC_ROLLOVER, results.CMOSRol ? LOOK_FAIL : LOOK_PASS);
    ShowCell(ROW_BIOS_ROLLOVER, LOOK_PASS);
    ReadSavedTime(timefile, &saved);
    ShowBIOSFix(WhyNotJudged(timefile, &saved, &putright));

    ShowCell(ROW_BIOS_LEAP, LOOK_TESTING);
    ShowCell(ROW_FORCE_LEAP, LOOK_TESTING);
    ShowCell(ROW_RTC_LEAP, LOOK_TESTING);

    if (SetLeapMoment(arg, timefile, &saved, &how) != 0) return STATUS_STOPPED;
    // Booted on the real time of 1999, a BIOS that copied the chip's century
    // at boot writes the test's date into 1900: the chip gets the century a
    // boot in 2000 leaves, so its leap year is the one tested.
    if (putright) PutCMOSCentury(CenturyRegister(results.CentAt32), 0x20);
    dos::sleep(3);
    TestBIOSLeap(&leapdate);
    TestChipLeap(truecell, falsecell);

    ResetAuto();
    restored = RestoreRealTime(timefile, &saved, leapdate, &newseqtime, &how);
    LogTest(timefile, newseqtime, static_cast<uint8_t>(arg[0]), ExitStatus(results),
            restored ? "re-instated" : "not-re-instated");

    ShowSummary(results);
    ShowAdvice(restored, how);
    return 0;
}
