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
                 how & RESTORE_NOT_HELD ? NotReinstated : Reinstated);
    TellRestore(how, 1);
    return WaitFor(13, 27) == 27 ? 1 : 0;
}

int RunFirstPart(const char* timefile, char* truecell, char* falsecell) {
    int OldTime;
    struct dos::time origtime;
    struct dos::date origdate;
    char Cent1 = 0;
    char Cent2 = 0;
    struct dos::date newdate;
    struct dos::time newtime;
    int32_t curseqtime;
    char leapfile[PATH_SIZE];
    int cont;
    int how = 0;
    int unfinished;
    int armed;

    // A saved time a first part could have left, and the clock on the test's
    // dates: a test that did not finish. Its second part puts the clock back
    // if one is still to run; if none is, only this part can, and does so
    // before anything else, whatever the user answers. Any other saved time
    // is no test's, and moves no clock.
    BuildLeapfile(timefile, leapfile);
    unfinished = ReadOldTime(timefile, &curseqtime) == 0 && UnfinishedTest(curseqtime);
    armed = unfinished && BlockArmed();
    if (unfinished && !armed) {
        const char* savedfile = SavedTimeFile(timefile, leapfile);
        if (ReadOldTime(savedfile, &curseqtime) != 0) {
            FileMsg(timefile);
            return STATUS_STOPPED;
        }
        how = RestoreClock(curseqtime, savedfile == leapfile ? SET_LEAP : SET_YEAR_END);
        how |= SettleChip(ChipCenturyRegister());
        dos::remove(leapfile);
        dos::remove(timefile);
    }

    dos::printf("\n\nStarting Centurio...\n");
    cont = unfinished && !armed ? WelcomeAfterRestore(how) : Screen1();
    if (cont == 1) return STATUS_QUIT;
    if (armed) {
        dos::printf("\n\nThe test is part-way through: restart the PC with this disk in drive A:\n"
                    "and its second part puts the time back.");
        return Ended(timefile, RealTimeNow(curseqtime, SET_YEAR_END, &how), STATUS_STOPPED,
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

    // Close to midnight the date could change under the test: wait it out.
    dos::gettime(&origtime);
    if (origtime.ti_hour == 23 && origtime.ti_min == 59 && origtime.ti_sec >= 55) {
        // Out of hour 23 rather than into hour 0: a DOS that keeps its date
        // at midnight reads 24:00 there. A clock that stops ends it as well.
        struct dos::clock_watch watch;
        dos::watch_clock(&watch, &origtime);
        do dos::gettime(&origtime);
        while (origtime.ti_hour == 23 && !dos::clock_stopped(&watch, &origtime));
    }

    dos::getdate(&origdate);
    if (origdate.da_year > 1999) {
        Screen7();
        return Ended(timefile, dos::time(nullptr), STATUS_REFUSED, "refused: date past 1999");
    }

    CMOS = GetCMOSDate(19, &Cent1, &Cent2, 1);
    results.CentAt32 = Cent1 & 1;
    results.CentAt37 = Cent2 & 1;
    if (CMOS.year != origdate.da_year) {
        Screen4();
        return Ended(timefile, dos::time(nullptr), STATUS_REFUSED, "refused: chip year not DOS year");
    }

    TestMoment(&newdate, &newtime, 1999, 12, 31);
    curseqtime = dos::time(nullptr);
    // On the disk before the clock changes: whatever stops the test after
    // the set, even the power going, leaves the time to put back.
    if (WriteOldTime(OldTime, curseqtime) != 0) {
        FileMsg(timefile);
        return Ended(timefile, curseqtime, STATUS_STOPPED, "stopped: cannot save the real time");
    }
    dos::settime(&newtime);
    dos::setdate(&newdate);

    dos::printf("\n\nWaiting for system date to pass into year 2000...");
    dos::sleep(3);

    dos::getdate(&newdate);
    if (newdate.da_year != 2000) results.BIOSAccept = 1;

    if (results.CentAt32 == 1)
        CMOS = GetCMOSDate(20, truecell, falsecell, 0);
    else
        CMOS = GetCMOSDate(20, falsecell, truecell, 0);
    if (!(CMOS.year == 2000 && CMOS.month == 1 && CMOS.day == 1)) results.CMOSRol = 1;
    KeepLook(ROW_BIOS_ACCEPT, results.BIOSAccept ? LOOK_FAIL : LOOK_PASS);
    KeepLook(ROW_RTC_ROLLOVER, results.CMOSRol ? LOOK_FAIL : LOOK_PASS);

    if (ArmAuto(results) != FILE_DONE) {
        // Unarmed, no second part will come to restore the clock: do it now,
        // and the saved time is spent.
        how = RestoreClock(curseqtime, SET_YEAR_END);
        how |= SettleChip(results.CentAt32 == 1 ? 0x32 : 0x37);
        if (how & RESTORE_NOT_HELD) dos::printf("\n\nYour date and time %s.", NotReinstated);
        TellRestore(how, 0);
        dos::remove(timefile);
        return Ended(timefile, dos::time(nullptr), STATUS_STOPPED, "stopped: cannot arm AUTOEXEC.BAT");
    }

    dos::printf("\n\nResetting PC...");
    dos::sleep(3);
    Reset(timefile);
    return Ended(timefile, RealTimeNow(curseqtime, SET_YEAR_END, &how), STATUS_RESTART_FAILED, "restart failed");
}
