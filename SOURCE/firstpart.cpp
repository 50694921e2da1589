// SPDX-License-Identifier: MIT
// The first part: the year-end rollover test, up to the restart.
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

// The restart program lies beside the program, as the saved time does:
// timefile is that directory followed by OLDTIME.DAT.
static void BuildResetfile(const char* timefile, char* resetfile) {
    static const char name[] = "reset.com";
    int length = 0;
    while (timefile[length] != '\0') length++;
    length -= 11;
    if (length < 0) length = 0;
    for (int i = 0; i < length; i++) resetfile[i] = timefile[i];
    for (int i = 0; i < static_cast<int>(sizeof name); i++) resetfile[length + i] = name[i];
}

// Starts reset.com in place of the program; comes back only when it cannot,
// or when it ran and did not restart the PC, and then the block stays armed
// for a restart by hand.
static void Reset(const char* timefile) {
    char resetfile[PATH_SIZE];
    BuildResetfile(timefile, resetfile);
    if (dos::execl(resetfile, resetfile, nullptr) < 0) dos::perror("exec error");
    dos::printf("\n\nThe PC could not be restarted. Restart it by hand, with this disk in drive A:,\n"
                "to go on with the test.");
}

// A test that began and ends in this part: its line in the log, and the
// status it ends with.
static int Ended(const char* timefile, int32_t settime, int status, const char* how) {
    LogTest(timefile, settime, ResultsByte(results), status, how);
    return status;
}

// Below the welcome screen's own text: the rows its lines leave free.
enum { NOTE_ROW = 19, NOTE_COLOUR = 15 };

// The welcome screen with what became of the real time an unfinished test
// had saved; Enter or Esc as on the welcome screen itself.
static int WelcomeAfterRestore(int how) {
    DrawScreen1();
    dos::textcolor(NOTE_COLOUR);
    dos::gotoxy(1, NOTE_ROW);
    dos::cprintf("Your date and time, saved by a test that did not finish,\n\r%s.",
                 how & (RESTORE_NOT_HELD | RESTORE_DAYS_UNKNOWN) ? NotReinstated : Reinstated);
    TellRestore(how, 1);
    return WaitFor(13, 27) == 27 ? 1 : 0;
}

// What the start found of an earlier test: one that did not finish, its
// block still armed for the second part, the time it saved, and how a
// restore of that time went.
struct Earlier_Test {
    int unfinished;
    int armed;
    int32_t seqtime;
    int how;
};

// A saved time a first part could have left, and the clock on the test's
// dates: a test that did not finish. Its second part puts the clock back
// if one is still to run; if none is, only this part can, and does so
// before anything else, whatever the user answers. Any other saved time
// is no test's, and moves no clock. 0, or STATUS_STOPPED when the time to
// put back cannot be read.
static int PutBackUnfinished(const char* timefile, const char* leapfile, Earlier_Test* earlier) {
    earlier->how = 0;
    earlier->unfinished = ReadOldTime(timefile, &earlier->seqtime) == 0 && UnfinishedTest(earlier->seqtime);
    earlier->armed = earlier->unfinished && BlockArmed();
    if (!earlier->unfinished || earlier->armed) return 0;
    const char* savedfile = SavedTimeFile(timefile, leapfile);
    if (ReadOldTime(savedfile, &earlier->seqtime) != 0) {
        FileMsg(timefile);
        return STATUS_STOPPED;
    }
    earlier->how = RestoreClock(earlier->seqtime, savedfile == leapfile ? SET_LEAP : SET_YEAR_END);
    earlier->how |= SettleChip(ChipCenturyRegister());
    dos::remove(leapfile);
    dos::remove(timefile);
    return 0;
}

// Close to midnight the date could change under the test: wait it out.
static void WaitPastMidnight() {
    struct dos::time origtime;
    dos::gettime(&origtime);
    if (origtime.ti_hour == 23 && origtime.ti_min == 59 && origtime.ti_sec >= 55) {
        // Out of hour 23 rather than into hour 0: a DOS that keeps its date
        // at midnight reads 24:00 there. A clock that stops ends it as well.
        struct dos::clock_watch watch;
        dos::watch_clock(&watch, &origtime);
        do dos::gettime(&origtime);
        while (origtime.ti_hour == 23 && !dos::clock_stopped(&watch, &origtime));
    }
}

// Finds the century register from the century of DOS's year; 1 when the
// chip's year, with that century, is DOS's year.
static int ChipYearIsDOSYear(int16_t year) {
    char Cent1 = 0;
    char Cent2 = 0;
    CMOS = GetCMOSDate(19, &Cent1, &Cent2, 1);
    results.CentAt32 = Cent1 & 1;
    results.CentAt37 = Cent2 & 1;
    return CMOS.year == year;
}

// The clock set to the year-end moment, the real time saved on the disk
// before it changes: whatever stops the test after the set, even the power
// going, leaves the time to put back. 1, and no set, when it cannot be
// saved.
static int SetYearEnd(int OldTime, int32_t seqtime) {
    struct dos::date newdate;
    struct dos::time newtime;
    TestMoment(&newdate, &newtime, 1999, 12, 31);
    if (WriteOldTime(OldTime, seqtime) != 0) return 1;
    dos::settime(&newtime);
    dos::setdate(&newdate);
    return 0;
}

// The two rollovers, DOS's date and the chip's, once the wait is over.
static void CheckRollover(char* truecell, char* falsecell) {
    struct dos::date newdate;
    dos::getdate(&newdate);
    if (newdate.da_year != 2000) results.BIOSAccept = 1;

    CMOS = ReadChipDate(results.CentAt32, truecell, falsecell);
    if (!(CMOS.year == 2000 && CMOS.month == 1 && CMOS.day == 1)) results.CMOSRol = 1;
    KeepLook(ROW_BIOS_ACCEPT, results.BIOSAccept ? LOOK_FAIL : LOOK_PASS);
    KeepLook(ROW_RTC_ROLLOVER, results.CMOSRol ? LOOK_FAIL : LOOK_PASS);
}

// Unarmed, no second part will come to restore the clock: do it now, and
// the saved time is spent.
static void RestoreUnarmed(const char* timefile, int32_t seqtime) {
    int how = RestoreClock(seqtime, SET_YEAR_END);
    how |= SettleChip(CenturyRegister(results.CentAt32));
    if (how & RESTORE_NOT_HELD) dos::printf("\n\nYour date and time %s.", NotReinstated);
    TellRestore(how, 0);
    dos::remove(timefile);
}

int RunFirstPart(const char* timefile, char* truecell, char* falsecell) {
    int OldTime;
    struct dos::date origdate;
    int32_t curseqtime;
    char leapfile[PATH_SIZE];
    int cont;
    int how = 0;
    Earlier_Test earlier;

    BuildLeapfile(timefile, leapfile);
    if (PutBackUnfinished(timefile, leapfile, &earlier) != 0) return STATUS_STOPPED;

    dos::printf("\n\nStarting Centurio...\n");
    cont = earlier.unfinished && !earlier.armed ? WelcomeAfterRestore(earlier.how) : Screen1();
    if (cont == 1) return STATUS_QUIT;
    if (earlier.armed) {
        dos::printf("\n\nThe test is part-way through: restart the PC with this disk in drive A:\n"
                    "and its second part puts the time back.");
        return Ended(timefile, RealTimeNow(earlier.seqtime, SET_YEAR_END, &how), STATUS_STOPPED,
                     "stopped: a test is part-way through");
    }

    OldTime = CreateOldTime(timefile);
    if (OldTime == -1) {
        FileMsg(timefile);
        ResetAuto();
        return Ended(timefile, dos::time(nullptr), STATUS_STOPPED, "stopped: cannot save the real time");
    }
    // Never the time of some earlier test.
    dos::remove(leapfile);

    WaitPastMidnight();
    dos::getdate(&origdate);
    if (origdate.da_year > 1999) {
        Screen7();
        return Ended(timefile, dos::time(nullptr), STATUS_REFUSED, "refused: date past 1999");
    }

    if (!ChipYearIsDOSYear(origdate.da_year)) {
        Screen4();
        return Ended(timefile, dos::time(nullptr), STATUS_REFUSED, "refused: chip year not DOS year");
    }

    curseqtime = dos::time(nullptr);
    if (SetYearEnd(OldTime, curseqtime) != 0) {
        FileMsg(timefile);
        return Ended(timefile, curseqtime, STATUS_STOPPED, "stopped: cannot save the real time");
    }

    dos::printf("\n\nWaiting for system date to pass into year 2000...");
    dos::sleep(3);
    CheckRollover(truecell, falsecell);
    // How far the chip runs on from here tells the second part how long the
    // restart took. Without it that part judges as it finds the chip.
    CMOS_Clock reading = GetCMOSClock(CenturyRegister(results.CentAt32));
    ChipReading(timefile, &reading, 1);

    if (ArmAuto(results) != FILE_DONE) {
        RestoreUnarmed(timefile, curseqtime);
        return Ended(timefile, dos::time(nullptr), STATUS_STOPPED, "stopped: cannot arm AUTOEXEC.BAT");
    }

    dos::printf("\n\nResetting PC...");
    dos::sleep(3);
    Reset(timefile);
    return Ended(timefile, RealTimeNow(curseqtime, SET_YEAR_END, &how), STATUS_RESTART_FAILED, "restart failed");
}
