// The first part: the year-end rollover test, up to the restart.
#include <cstdint>

#include "files/bootfile.h"
#include "files/oldtime.h"
#include "files/report.h"
#include "parts.h"
#include "paths.h"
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
// and then the block stays armed for a restart by hand.
static int Reset(const char* timefile) {
    char resetfile[PATH_SIZE];
    BuildResetfile(timefile, resetfile);
    dos::execl(resetfile, resetfile, nullptr);
    dos::perror("exec error");
    dos::printf("\n\nThe PC could not be restarted. Restart it by hand, with this disk in drive A:,\n"
                "to go on with the test.");
    return 1;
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

    dos::printf("\n\nStarting Centurio...\n");
    if (Screen1() == 1) return 0;

    // A saved time a first part could have left, and the clock on the test's
    // dates: a test that did not finish. Its second part puts the clock back
    // if one is still to run; if none is, only this part can. Any other
    // saved time is no test's, and moves no clock.
    BuildLeapfile(timefile, leapfile);
    if (ReadOldTime(timefile, &curseqtime) == 0 && UnfinishedTest(curseqtime)) {
        if (BlockArmed()) {
            dos::printf("\n\nThe test is part-way through: restart the PC with this disk in drive A:\n"
                        "and its second part puts the time back.");
            return 0;
        }
        const char* savedfile = SavedTimeFile(timefile, leapfile);
        if (ReadOldTime(savedfile, &curseqtime) != 0) {
            FileMsg(timefile);
            return 0;
        }
        int restored = RestoreClock(curseqtime) == 0;
        dos::remove(leapfile);
        dos::remove(timefile);
        dos::printf("\n\nYour date and time, saved by a test that did not finish, %s.",
                    restored ? Reinstated : NotReinstated);
        return 0;
    }

    OldTime = CreateOldTime(timefile);
    if (OldTime == -1) {
        FileMsg(timefile);
        ResetAuto();
        return 0;
    }
    // Never the time of some earlier test.
    dos::remove(leapfile);

    // Close to midnight the date could change under the test: wait it out.
    dos::gettime(&origtime);
    if (origtime.ti_hour == 23 && origtime.ti_min == 59 && origtime.ti_sec >= 55) {
        do dos::gettime(&origtime);
        while (origtime.ti_hour != 0);
    }

    dos::getdate(&origdate);
    if (origdate.da_year > 1999) {
        Screen7();
        return 0;
    }

    CMOS = GetCMOSDate(19, &Cent1, &Cent2, 1);
    results.CentAt32 = Cent1 & 1;
    results.CentAt37 = Cent2 & 1;
    if (CMOS.year != origdate.da_year) {
        Screen4();
        return 0;
    }

    TestMoment(&newdate, &newtime, 1999, 12, 31);
    curseqtime = dos::time(nullptr);
    // On the disk before the clock changes: whatever stops the test after
    // the set, even the power going, leaves the time to put back.
    if (WriteOldTime(OldTime, curseqtime) != 0) {
        FileMsg(timefile);
        return 0;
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

    if (ArmAuto(results) != FILE_DONE) {
        // Unarmed, no second part will come to restore the clock: do it now,
        // and the saved time is spent.
        if (RestoreClock(curseqtime) != 0) dos::printf("\n\nYour date and time %s.", NotReinstated);
        dos::remove(timefile);
        return 0;
    }

    dos::printf("\n\nResetting PC...");
    dos::sleep(3);
    return Reset(timefile);
}
